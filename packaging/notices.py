#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
"""notices - the licence notices of what the linker put into a static program.

Reads the program's link map, finds the Debian package that holds each runtime archive and
start-up file the link took in, and writes, for the components those packages belong to:

  --notices FILE      the project's licence, then each component's name, upstream, licence,
                      Debian source package and the notices its licence asks to be passed on,
                      excerpted as they stand from Debian's copyright files
  --copyright FILE    the same as a Debian machine-readable copyright file (DEP-5)
  --built-using FILE  the Debian Built-Using field: the source packages and their versions
  --sbom NAME=FILE    a CycloneDX 1.5 bill of materials of the artifact NAME that ships the
                      program (--program): the program with its SHA-256, and each source
                      package linked into it with its Package URL, licence and members

Fails on a runtime file that no package holds or that belongs to no known component, so that
nothing is linked in without its notice.

Usage: notices.py --map MAP --build-dir DIR --license LICENSE --version V --maintainer M
                  [--notices F] [--crlf] [--copyright F] [--built-using F]
                  [--program P --epoch SECONDS --sbom NAME=FILE ...]
"""
import argparse
import datetime
import hashlib
import json
import os
import re
import subprocess
import sys
import textwrap
import urllib.parse
import uuid

LGPL = "/usr/share/common-licenses/LGPL-2.1"

# What each component is, how to tell its Debian source package, which parts of the
# package's copyright file apply to code that a program links in, as (first line, end line),
# and, for a Debian copyright file, its licences as (name, those parts, a closing line).
COMPONENTS = [
    {
        "name": "The GNU C Library",
        "source": r"glibc",
        "upstream_source": r"glibc",
        "upstream": "https://www.gnu.org/software/libc/",
        "licence": "LGPL-2.1-or-later; the parts from 4.4 BSD under the BSD licence below",
        "spdx": "LGPL-2.1-or-later AND BSD-3-Clause",
        "lgpl": True,
        # Debian 12's file is prose, 13's machine-readable: the first layout that matches.
        "excerpts": [[(r"\* Most of the GNU C library", r"\* "), (r"Files: \*$", r"")],
                     [(r"\* All code incorporated from 4\.4 BSD", r"\* "),
                      (r"License: BSD-3-clause-Berkeley$", r"")]],
        "dep5": [("LGPL-2.1+", [0], ""), ("BSD-3-clause", [1], "")],
    },
    {
        "name": "The mingw-w64 runtime (start-up code, CRT extensions, import libraries)",
        "source": r"mingw-w64",
        "upstream": "https://www.mingw-w64.org/",
        "licence": "ZPL-2.1; gdtoa and mingw_pformat under the Lucent licence below; "
                   "some parts in the public domain",
        "spdx": "ZPL-2.1 AND LicenseRef-Lucent-gdtoa AND LicenseRef-public-domain",
        "excerpts": [(r"Files: \*", r""), (r"Files: mingw-w64-crt/gdtoa/\*", r"")],
    },
    {
        "name": "GCC's runtime libraries (libstdc++, libgcc, libgcc_eh, start-up files)",
        "source": r"gcc-\d+|gcc-mingw-w64",
        "upstream_source": r"gcc-\d+",
        "upstream": "https://gcc.gnu.org/",
        "licence": "GPL-3.0-or-later WITH GCC-exception-3.1; the GPL's text is at "
                   "https://www.gnu.org/licenses/gpl-3.0.html",
        "spdx": "GPL-3.0-or-later WITH GCC-exception-3.1",
        # Not the paragraph on where Debian keeps the GPL: it names the versionless path.
        "excerpts": [(r"GCC is Copyright", r"On Debian GNU/Linux systems"),
                     (r"The following runtime libraries", r"The libbacktrace library"),
                     (r"GCC RUNTIME LIBRARY EXCEPTION", r"libquadmath/")],
        # One short name, as Debian's own files name licences with exceptions: cme's grammar
        # takes no "with ... exception" in the header's License field.
        "dep5": [("GPL-3+-with-GCC-exception", [0, 1, 2],
                  "On Debian systems, the complete text of the GNU General Public License\n"
                  "version 3 is in /usr/share/common-licenses/GPL-3.")],
    },
    {
        "name": "winpthreads, the POSIX threads library of mingw-w64",
        "source": r"mingw-w64",
        "archives": r"libpthread\.a|libwinpthread.*",
        "upstream": "https://www.mingw-w64.org/",
        "licence": "MIT (expat); its pthread.h under the BSD licence below",
        "spdx": "MIT AND BSD-3-Clause",
        "excerpts": [(r"Files: mingw-w64-libraries/winpthreads/\*", r""),
                     (r"License: expat", r""),
                     (r"Files: mingw-w64-libraries/winpthreads/include/pthread\.h", r"")],
    },
]


def fail(message):
    sys.exit(f"notices: {message}")


def linked_files(map_path, build_dir):
    """Returns {path: sorted members} of the archives and objects that the link took in."""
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


def component_of(source, path):
    """Returns the component of PATH, which Debian source package SOURCE built."""
    for c in sorted(COMPONENTS, key=lambda c: "archives" not in c):  # narrower rules first
        if re.fullmatch(c["source"], source) and (
                "archives" not in c or re.fullmatch(c["archives"], os.path.basename(path))):
            return c
    fail(f"{path} comes from Debian source package {source}, whose notices are not known")


def excerpt(text, spec, where):
    """Returns the lines of TEXT from one matching START to before the next matching END, for
    the first (START, END) of SPEC (one pair, or a list of them) that TEXT has. An empty END
    takes a paragraph: START matches only a paragraph's first line, and a blank line ends it."""
    lines = text.split("\n")
    for start, end in spec if isinstance(spec, list) else [spec]:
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


def components(files):
    """Returns the linked components in COMPONENTS order, each with what was found of it."""
    found = {}
    for path, members in files.items():
        binary = owner(path)
        source, version, built_using = package(binary)
        c = component_of(source, path)
        entry = found.setdefault(c["name"], {**c, "files": set(), "sources": set(),
                                             "builders": set(), "members": set(),
                                             "copyright": None})
        name = os.path.basename(path)
        entry["files"].add(name)
        entry["members"].update([f"{name}({m})" for m in members] or [name])
        # A cross compiler's package names the upstream sources it was built from.
        uses = [re.fullmatch(r"(\S+) \(= (\S+)\)", u.strip()) for u in built_using.split(",")]
        upstream = {(u.group(1), u.group(2)) for u in uses
                    if u and re.fullmatch(c.get("upstream_source", "$^"), u.group(1))}
        entry["sources"].update(upstream or {(source, version)})
        if upstream:
            entry["builders"].add((source, version))
        doc = binary.split(":")[0]  # one folder for every architecture of a package
        entry["copyright"] = entry["copyright"] or f"/usr/share/doc/{doc}/copyright"
    order = [c["name"] for c in COMPONENTS]
    return sorted(found.values(), key=lambda e: order.index(e["name"]))


def fit(text, width=80):
    """Returns TEXT with each line longer than WIDTH broken at its last space within WIDTH,
    the rest indented as the line was."""
    out = []
    for line in text.split("\n"):
        indent = line[:len(line) - len(line.lstrip())]
        while len(line) > width and " " in line[len(indent):width + 1]:
            cut = line.rindex(" ", len(indent), width + 1)
            out.append(line[:cut].rstrip())
            line = indent + line[cut:].lstrip()
        out.append(line)
    return "\n".join(out)


def with_excerpts(entry):
    path = entry["copyright"]
    with open(path, encoding="utf-8") as f:
        text = f.read()
    entry["texts"] = [excerpt(text, spec, path) for spec in entry["excerpts"]]
    return entry


def source_line(entry):
    """Returns the Debian source packages of ENTRY, with the one that built them if another."""
    line = ", ".join(f"{s} {v}" for s, v in sorted(entry["sources"]))
    if entry["builders"]:
        line += ", built by " + ", ".join(f"{s} {v}" for s, v in sorted(entry["builders"]))
    return line


def labelled(label, text):
    """Returns TEXT after LABEL, wrapped to 78 columns under itself."""
    return textwrap.wrap(text, 78, initial_indent=f"{label + ':':13}", subsequent_indent=" " * 13,
                         break_on_hyphens=False, break_long_words=False)


def notices_text(entries, licence, version):
    out = [f"tribonacci {version}: its licence, and the notices of the code linked into it",
           "", "tribonacci is released under the MIT licence:", "", licence.rstrip(), "",
           "The program is linked statically, so it also holds parts of the components",
           "below, each under its own licence. The list comes from the linker's map of this",
           "build; each notice is quoted as it stands from the Debian package the part came",
           "from (a line longer than 80 columns broken in two).", ""]
    for n, e in enumerate(entries, 1):
        title = f"{n}. {e['name']}"
        out += [title, "-" * len(title)]
        out += labelled("Upstream", e["upstream"])
        out += labelled("Licence", e["licence"])
        out += labelled("Built from", "Debian source package " + source_line(e))
        out += labelled("Linked in", " ".join(sorted(e["files"])))
        out += labelled("Quoted from", e["copyright"])
        if e.get("lgpl"):
            fetch = "; ".join(f"apt-get source {s}={v}"
                              for s, v in sorted(e["sources"]) + sorted(e["builders"]))
            out += labelled("Source", f"those Debian source packages ({fetch}, or "
                            "https://snapshot.debian.org/), and, to rebuild the program and "
                            f"relink it with a changed library, tribonacci-{version}.tar.gz, "
                            "released beside it. The licence's text closes this file.")
        for text in e["texts"]:
            out += ["", fit(text)]
        out.append("")
    if any(e.get("lgpl") for e in entries):
        with open(LGPL, encoding="utf-8") as f:
            out += ["", "The GNU Lesser General Public License, version 2.1", "",
                    fit(f.read().rstrip())]
    return "\n".join(out) + "\n"


def licences(entry):
    """Returns the short names of ENTRY's licences in a Debian copyright file."""
    return [name for name, _, _ in entry.get("dep5", [])]


def field(text):
    """Returns TEXT as the continuation lines of a DEP-5 field."""
    return "\n".join(" " + line if line.strip() else " ." for line in text.split("\n"))


def copyright_dep5(entries, licence, version, maintainer):
    _, holder, mit = licence.split("\n\n", 2)  # "MIT License", "Copyright (c) ...", the text
    holder = re.sub(r"^Copyright \(c\) ", "", holder.strip())
    listed = []
    for e in entries:
        said = (f"{e['name']}, from Debian source package {source_line(e)} "
                f"({' '.join(sorted(e['files']))}): {' and '.join(licences(e))}.")
        listed += [".", *textwrap.wrap(said, 76, break_on_hyphens=False)]
    out = ["Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/",
           "Upstream-Name: tribonacci", f"Upstream-Contact: {maintainer}",
           f"Source: tribonacci-{version}.tar.gz, released with this package",
           "License: " + " and ".join(["Expat"] + [n for e in entries for n in licences(e)]),
           "Comment: /usr/bin/tribonacci is linked statically. Besides the files below it",
           " holds parts of these components, built from the Debian source packages named:",
           *[" " + line for line in listed],
           " .", " Their sources are those packages; tribonacci's own, to rebuild and relink",
           f" the program, is tribonacci-{version}.tar.gz.", "",
           # Expat: the DEP-5 name of the licence known as MIT.
           "Files: *", f"Copyright: {holder}", "License: Expat", "",
           "License: Expat", field(mit.rstrip())]
    for e in entries:
        for name, parts, closing in e.get("dep5", []):
            text = "\n\n".join([e["texts"][i] for i in parts] + ([closing] if closing else []))
            out += ["", f"License: {name}", field(text)]
    return "\n".join(out) + "\n"


def purl(source, version):
    """Returns the Package URL of Debian source package SOURCE at VERSION."""
    return f"pkg:deb/debian/{source}@{urllib.parse.quote(version, safe='')}?arch=source"


def sbom(entries, artifact, program, version, epoch):
    """Returns a CycloneDX 1.5 bill of materials of ARTIFACT, which ships PROGRAM: the
    program, statically linked with one component per Debian source package in ENTRIES."""
    with open(program, "rb") as f:
        digest = hashlib.sha256(f.read()).hexdigest()
    parts = {}  # one component per source package, though it makes several of ENTRIES
    for e in entries:
        for source, source_version in sorted(e["sources"]):
            part = parts.setdefault((source, source_version), {"names": [], "spdx": [],
                                                               "members": set(),
                                                               "builders": set()})
            part["names"].append(e["name"])
            part["spdx"].append(e["spdx"])
            part["members"].update(e["members"])
            part["builders"].update(e["builders"])
    main_ref = f"tribonacci@{version}"
    components = []
    for (source, source_version), part in sorted(parts.items()):
        spdx = " AND ".join(f"({x})" if len(part["spdx"]) > 1 else x for x in part["spdx"])
        components.append({
            "type": "library",
            "bom-ref": purl(source, source_version),
            "name": source,
            "version": source_version,
            "description": "; ".join(part["names"]) + ", linked statically",
            "scope": "required",
            "licenses": [{"expression": spdx}],
            "purl": purl(source, source_version),
            # A cross toolchain's package that built this source into what was linked.
            "properties": [{"name": "tribonacci:built-by", "value": purl(*b)}
                           for b in sorted(part["builders"])]
                          + [{"name": "tribonacci:linked-member", "value": m}
                             for m in sorted(part["members"])],
        })
    when = datetime.datetime.fromtimestamp(int(epoch), datetime.timezone.utc)
    bom = {
        "$schema": "http://cyclonedx.org/schema/bom-1.5.schema.json",
        "bomFormat": "CycloneDX",
        "specVersion": "1.5",
        "serialNumber": uuid.uuid5(uuid.NAMESPACE_URL, f"{artifact}#{digest}").urn,
        "version": 1,
        "metadata": {
            "timestamp": when.strftime("%Y-%m-%dT%H:%M:%SZ"),
            "component": {
                "type": "application",
                "bom-ref": main_ref,
                "name": "tribonacci",
                "version": version,
                "description": f"the program in {artifact}, linked statically",
                "licenses": [{"license": {"id": "MIT"}}],
                "hashes": [{"alg": "SHA-256", "content": digest}],
            },
            "properties": [{"name": "tribonacci:artifact", "value": artifact}],
        },
        "components": components,
        "dependencies": [{"ref": main_ref, "dependsOn": [c["bom-ref"] for c in components]}]
                        + [{"ref": c["bom-ref"], "dependsOn": []} for c in components],
    }
    return json.dumps(bom, indent=2, ensure_ascii=True) + "\n"


def write(path, text, crlf=False):
    with open(path, "w", encoding="utf-8", newline="\r\n" if crlf else "\n") as f:
        f.write(text)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    for name in ("map", "build-dir", "license", "version"):
        parser.add_argument(f"--{name}", required=True)
    parser.add_argument("--maintainer", default="")
    parser.add_argument("--notices")
    parser.add_argument("--crlf", action="store_true", help="Windows line ends in --notices")
    parser.add_argument("--copyright")
    parser.add_argument("--built-using")
    parser.add_argument("--program", help="the program that the --sbom artifacts ship")
    parser.add_argument("--epoch", help="the time of the --sbom bills, in seconds since 1970")
    parser.add_argument("--sbom", action="append", default=[], metavar="NAME=FILE")
    args = parser.parse_args()
    if args.sbom and not (args.program and (args.epoch or "").isdigit()):
        parser.error("--sbom needs --program and --epoch")

    entries = [with_excerpts(e) for e in components(linked_files(args.map, args.build_dir))]
    if not entries:
        fail(f"{args.map} shows no runtime file: is it the map of a static link?")
    with open(args.license, encoding="utf-8") as f:
        licence = f.read()
    if args.notices:
        write(args.notices, notices_text(entries, licence, args.version), args.crlf)
    if args.copyright:
        write(args.copyright, copyright_dep5(entries, licence, args.version, args.maintainer))
    if args.built_using:
        uses = sorted({f"{s} (= {v})" for e in entries for s, v in e["sources"]})
        write(args.built_using, ", ".join(uses) + "\n")
    for spec in args.sbom:
        artifact, path = spec.split("=", 1)
        write(path, sbom(entries, artifact, args.program, args.version, args.epoch))
    return 0


if __name__ == "__main__":
    sys.exit(main())
