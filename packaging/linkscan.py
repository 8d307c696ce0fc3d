#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
"""linkscan - what the linker put into a static program, and the notices that came with it.

Reads the program's link map, asks dpkg which Debian package holds each runtime archive and
start-up file the link took in, and writes, as JSON, the components of packaging/
components.toml that those files belong to: each with the files and archive members linked,
the Debian source packages and versions they were built from, and the parts of the owning
package's copyright file that its notices quote (and, for an LGPL component, the licence's
text); and the Debian release those packages are of, from /etc/os-release.
packaging/notices.py and packaging/sbom.py write the notices, the Debian copyright file,
Built-Using and the bills of materials from that one scan.

Fails on a runtime file that no package holds, that comes from a cross compiler's copy of a
runtime, or that belongs to no known component, so that nothing is linked in without its
notices.

Usage: linkscan.py --map MAP --build-dir DIR --output FILE
"""
import argparse
import json
import os
import re
import subprocess
import sys
import tomllib

HERE = os.path.dirname(os.path.abspath(__file__))
COMPONENTS = os.path.join(HERE, "components.toml")
LGPL = "/usr/share/common-licenses/LGPL-2.1"
OS_RELEASE = "/etc/os-release"


def fail(message):
    sys.exit(f"linkscan: {message}")


def linked_files(map_path, build_dir):
    """Returns {path: sorted members} of the archives and objects outside BUILD_DIR that the
    link took in."""
    files = {}
    section = None
    with open(map_path, encoding="utf-8", errors="replace") as lines:
        for line in lines:
            if line.startswith("Archive member included"):
                section = "archives"
            elif re.match(r"(Discarded input sections|Allocating common symbols|Memory map"
                          r"|Memory Configuration)", line):
                section = "map"
            elif section == "archives":
                m = re.match(r"(/\S+?\.a)\((.+?)\)", line)
                if m:
                    files.setdefault(os.path.normpath(m.group(1)), set()).add(m.group(2))
            elif section == "map":
                m = re.match(r"LOAD (/\S+\.o(bj)?)$", line.strip())
                if m:
                    files.setdefault(os.path.normpath(m.group(1)), set())
    build = os.path.realpath(build_dir) + os.sep
    return {p: sorted(m) for p, m in files.items() if not os.path.realpath(p).startswith(build)}


def query(*args):
    """Returns what dpkg-query prints for ARGS, or None when it fails."""
    done = subprocess.run(["dpkg-query", *args], capture_output=True, text=True)
    return done.stdout if done.returncode == 0 else None


def first_owner(answer):
    """Returns the first package, with its architecture if dpkg names one, of a dpkg -S ANSWER
    ("libc6-dev:arm64: /usr/lib/aarch64-linux-gnu/libc.a")."""
    packages = answer.split("\n")[0].rsplit(": ", 1)[0]
    return packages.split(",")[0].strip()


def owner(path):
    """Returns the Debian binary package that holds PATH, as NAME:ARCH where it is installed
    for several architectures. Fails on a cross compiler's copy of a runtime (*-cross), which
    Debian does not update with its stable releases."""
    for candidate in (path, os.path.realpath(path)):
        found = query("-S", candidate)
        if found:
            binary = first_owner(found)
            if binary.split(":")[0].endswith("-cross"):
                fail(f"{path} comes from {binary}, a cross compiler's copy of the runtime: "
                     "link the target architecture's own package instead")
            return binary
    fail(f"no Debian package holds {path}, which the link took in")


def package(name):
    """Returns (source package, source version, Built-Using) of binary package NAME."""
    fields = query("-W", "-f", "${source:Package}\t${source:Version}\t${Built-Using}\n", name)
    records = fields.splitlines() if fields else []
    if len(records) != 1:
        fail(f"dpkg-query names {len(records)} installed packages {name}, not one")
    source, version, built_using = records[0].split("\t")
    return source, version, built_using


def load_components(path=COMPONENTS):
    """Returns the components of the TOML file PATH, in its order."""
    with open(path, "rb") as f:
        return tomllib.load(f)["component"]


def component_of(known, source, path):
    """Returns the component of KNOWN that PATH, built by Debian source package SOURCE, is
    part of."""
    for c in known:
        if re.fullmatch(c["source"], source) and re.fullmatch(c.get("files", ".*"),
                                                             os.path.basename(path)):
            return c
    fail(f"{path} comes from Debian source package {source}, whose notices are not known")


def excerpt(text, part, where):
    """Returns the lines of TEXT from a line matching START to before one matching END, for
    the first layout of PART (a {start, end} or a {layouts}) that TEXT has. An empty END takes
    a paragraph: START matches only a paragraph's first line, and a blank line ends it."""
    lines = text.split("\n")
    for layout in part.get("layouts", [part]):
        start, end = layout["start"], layout["end"]
        first = next((i for i, line in enumerate(lines) if re.match(start, line)
                      and (end or i == 0 or not lines[i - 1].strip())), None)
        if first is not None:
            break
    else:
        fail(f"{where} has no part starting /{start}/")

    def ends(line):
        return re.match(end, line) if end else not line.strip()

    last = next((i for i in range(first + 1, len(lines)) if ends(lines[i])), len(lines))
    return "\n".join(lines[first:last]).rstrip()


def components(files, known):
    """Returns the linked components in KNOWN's order, each with what was found of it."""
    found = {}
    for path, members in files.items():
        binary = owner(path)
        source, version, built_using = package(binary)
        c = component_of(known, source, path)
        entry = found.setdefault(c["name"], {"component": c, "files": set(), "sources": set(),
                                             "builders": set(), "members": set(),
                                             "copyright": None})
        name = os.path.basename(path)
        entry["files"].add(name)
        entry["members"].update([f"{name}({m})" for m in members] or [name])
        # A cross compiler's package names the upstream sources it was built from.
        uses = [re.fullmatch(r"(\S+) \(= (\S+)\)", u.strip()) for u in built_using.split(",")]
        upstream = {(u.group(1), u.group(2)) for u in uses
                    if u and re.fullmatch(c.get("upstream-source", "$^"), u.group(1))}
        entry["sources"].update(upstream or {(source, version)})
        if upstream:
            entry["builders"].add((source, version))
        doc = binary.split(":")[0]  # one folder for every architecture of a package
        entry["copyright"] = entry["copyright"] or f"/usr/share/doc/{doc}/copyright"
    order = [c["name"] for c in known]
    return [found[name] for name in order if name in found]


def described(entry, read=lambda path: open(path, encoding="utf-8").read()):
    """Returns ENTRY as the scan writes it: the component's facts, what was found, and the
    excerpts of its copyright file, which READ reads."""
    c = entry["component"]
    text = read(entry["copyright"])
    return {
        "name": c["name"],
        "upstream": c["upstream"],
        "licence": c["licence"],
        "spdx": c["spdx"],
        "lgpl": c.get("lgpl", False),
        "files": sorted(entry["files"]),
        "members": sorted(entry["members"]),
        "sources": sorted(entry["sources"]),
        "builders": sorted(entry["builders"]),
        "copyright": entry["copyright"],
        "texts": [excerpt(text, part, entry["copyright"]) for part in c["excerpt"]],
        "dep5": c.get("dep5", []),
    }


def operating_system(text):
    """Returns the Debian release that the os-release TEXT names: its id, version and name."""
    fields = dict(re.findall(r'^([A-Z_]+)="?([^"\n]*)"?$', text, re.M))
    if fields.get("ID") != "debian" or not fields.get("VERSION_ID"):
        fail(f"{OS_RELEASE} names no Debian release with a version: the runtime's packages "
             "must come from one")
    return {"id": fields["ID"], "version": fields["VERSION_ID"], "name": fields["PRETTY_NAME"]}


def scan(files, known, read=lambda path: open(path, encoding="utf-8").read()):
    """Returns the scan of the linked FILES: {"os": the Debian release the packages are of,
    "components": [...], "lgpl": text or None}."""
    found = [described(e, read) for e in components(files, known)]
    if not found:
        fail("the map shows no runtime file: is it the map of a static link?")
    lgpl = read(LGPL) if any(c["lgpl"] for c in found) else None
    return {"os": operating_system(read(OS_RELEASE)), "components": found, "lgpl": lgpl}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    for name in ("map", "build-dir", "output"):
        parser.add_argument(f"--{name}", required=True)
    args = parser.parse_args()
    result = scan(linked_files(args.map, args.build_dir), load_components())
    with open(args.output, "w", encoding="utf-8") as f:
        json.dump(result, f, indent=2, ensure_ascii=True)
        f.write("\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
