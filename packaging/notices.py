#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
"""notices - the licence and the notices of a static program, from its link scan.

From the scan that packaging/linkscan.py wrote, writes any of:

  --notices FILE      the project's licence, then each component's name, upstream, licence,
                      Debian source package and the notices its licence asks to be passed on
                      (--crlf: with Windows line ends)
  --copyright FILE    the same as a Debian machine-readable copyright file (DEP-5)
  --built-using FILE  the Debian Built-Using field: the source packages and their versions

Usage: notices.py --scan SCAN --license LICENSE --version V [--maintainer M]
                  [--notices F [--crlf]] [--copyright F] [--built-using F]
"""
import argparse
import json
import re
import sys
import textwrap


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


def source_line(c):
    """Returns the Debian source packages of component C, with the one that built them if
    another."""
    line = ", ".join(f"{s} {v}" for s, v in c["sources"])
    if c["builders"]:
        line += ", built by " + ", ".join(f"{s} {v}" for s, v in c["builders"])
    return line


def labelled(label, text):
    """Returns TEXT after LABEL, wrapped to 78 columns under itself."""
    return textwrap.wrap(text, 78, initial_indent=f"{label + ':':13}", subsequent_indent=" " * 13,
                         break_on_hyphens=False, break_long_words=False)


def notices_text(scan, licence, version):
    """Returns the notices file: the MIT licence LICENCE, then each component of SCAN."""
    out = [f"tribonacci {version}: its licence, and the notices of the code linked into it",
           "", "tribonacci is released under the MIT licence:", "", licence.rstrip(), "",
           "The program is linked statically, so it also holds parts of the components",
           "below, each under its own licence. The list comes from the linker's map of this",
           "build; each notice is quoted as it stands from the Debian package the part came",
           "from (a line longer than 80 columns broken in two).", ""]
    for n, c in enumerate(scan["components"], 1):
        title = f"{n}. {c['name']}"
        out += [title, "-" * len(title)]
        out += labelled("Upstream", c["upstream"])
        out += labelled("Licence", c["licence"])
        out += labelled("Built from", "Debian source package " + source_line(c))
        out += labelled("Linked in", " ".join(c["files"]))
        out += labelled("Quoted from", c["copyright"])
        if c["lgpl"]:
            fetch = "; ".join(f"apt-get source {s}={v}" for s, v in c["sources"] + c["builders"])
            out += labelled("Source", f"those Debian source packages ({fetch}, or "
                            "https://snapshot.debian.org/), and, to rebuild the program and "
                            f"relink it with a changed library, tribonacci-{version}.tar.gz, "
                            "released beside it. The licence's text closes this file.")
        for text in c["texts"]:
            out += ["", fit(text)]
        out.append("")
    if scan["lgpl"]:
        out += ["", "The GNU Lesser General Public License, version 2.1", "",
                fit(scan["lgpl"].rstrip())]
    return "\n".join(out) + "\n"


def licences(c):
    """Returns the short names of component C's licences in a Debian copyright file."""
    return [d["name"] for d in c["dep5"]]


def field(text):
    """Returns TEXT as the continuation lines of a DEP-5 field."""
    return "\n".join(" " + line if line.strip() else " ." for line in text.split("\n"))


def copyright_dep5(scan, licence, version, maintainer):
    """Returns the Debian copyright file of the package of the program that SCAN describes."""
    _, holder, mit = licence.split("\n\n", 2)  # "MIT License", "Copyright (c) ...", the text
    holder = re.sub(r"^Copyright \(c\) ", "", holder.strip())
    listed = []
    for c in scan["components"]:
        said = (f"{c['name']}, from Debian source package {source_line(c)} "
                f"({' '.join(c['files'])}): {' and '.join(licences(c))}.")
        listed += [".", *textwrap.wrap(said, 76, break_on_hyphens=False)]
    out = ["Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/",
           "Upstream-Name: tribonacci", f"Upstream-Contact: {maintainer}",
           f"Source: tribonacci-{version}.tar.gz, released with this package",
           "License: " + " and ".join(["Expat"] + [n for c in scan["components"]
                                                  for n in licences(c)]),
           "Comment: /usr/bin/tribonacci is linked statically. Besides the files below it",
           " holds parts of these components, built from the Debian source packages named:",
           *[" " + line for line in listed],
           " .", " Their sources are those packages; tribonacci's own, to rebuild and relink",
           f" the program, is tribonacci-{version}.tar.gz.", "",
           # Expat: the DEP-5 name of the licence known as MIT.
           "Files: *", f"Copyright: {holder}", "License: Expat", "",
           "License: Expat", field(mit.rstrip())]
    for c in scan["components"]:
        for d in c["dep5"]:
            parts = [cut(c["texts"][i], d.get("until")) for i in d["excerpts"]]
            text = "\n\n".join(parts + ([d["closing"]] if d["closing"] else []))
            out += ["", f"License: {d['name']}", field(text)]
    return "\n".join(out) + "\n"


def cut(text, until):
    """Returns TEXT up to the first line that matches UNTIL (all of it for no UNTIL)."""
    lines = text.split("\n")
    end = next((i for i, line in enumerate(lines) if until and re.match(until, line)), len(lines))
    return "\n".join(lines[:end]).rstrip()


def built_using(scan):
    """Returns the Built-Using field of the program that SCAN describes."""
    uses = sorted({f"{s} (= {v})" for c in scan["components"] for s, v in c["sources"]})
    return ", ".join(uses) + "\n"


def write(path, text, crlf=False):
    with open(path, "w", encoding="utf-8", newline="\r\n" if crlf else "\n") as f:
        f.write(text)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    for name in ("scan", "license", "version"):
        parser.add_argument(f"--{name}", required=True)
    parser.add_argument("--maintainer", default="")
    parser.add_argument("--notices")
    parser.add_argument("--crlf", action="store_true", help="Windows line ends in --notices")
    parser.add_argument("--copyright")
    parser.add_argument("--built-using")
    args = parser.parse_args()
    with open(args.scan, encoding="utf-8") as f:
        scan = json.load(f)
    with open(args.license, encoding="utf-8") as f:
        licence = f.read()
    if args.notices:
        write(args.notices, notices_text(scan, licence, args.version), args.crlf)
    if args.copyright:
        write(args.copyright, copyright_dep5(scan, licence, args.version, args.maintainer))
    if args.built_using:
        write(args.built_using, built_using(scan))
    return 0


if __name__ == "__main__":
    sys.exit(main())
