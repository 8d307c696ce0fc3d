#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
"""check_dep5 - fails unless a file is a well-formed Debian machine-readable copyright file.

Checks what lintian leaves unchecked as well: the header names the format; every paragraph
is fields and their continuation lines; each Files paragraph has Copyright and License; every
licence named, in the header or a Files paragraph, has its text, given in the paragraph or in
a stand-alone License paragraph; and no stand-alone License paragraph goes unnamed.

Usage: check_dep5.py FILE
"""
import re
import sys

FORMAT = "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"


def paragraphs(text):
    """Returns the paragraphs of TEXT as lists of (field, first line, continuation lines)."""
    result = []
    for block in re.split(r"\n\s*\n", text.strip("\n")):
        fields = []
        for line in block.split("\n"):
            if line.startswith((" ", "\t")):
                if not fields:
                    raise ValueError(f"a continuation line opens a paragraph: {line!r}")
                fields[-1][2].append(line)
            else:
                m = re.fullmatch(r"([!-9;-~][!-9;-~]*):\s*(.*)", line)
                if not m:
                    raise ValueError(f"not a field: {line!r}")
                fields.append((m.group(1), m.group(2).strip(), []))
        result.append(fields)
    return result


def names(expression):
    """Returns the licence names in a License field's first line ("A and B or C")."""
    return [n.strip() for n in re.split(r"\s+(?:and|or)\s+", expression) if n.strip()]


def problems(text):
    """Returns what is wrong with TEXT as a DEP-5 copyright file."""
    try:
        found = paragraphs(text)
    except ValueError as e:
        return [str(e)]
    if not found:
        return ["the file is empty"]
    header, *rest = [{f: (first, more) for f, first, more in p} for p in found]
    wrong = []
    if header.get("Format", ("",))[0] != FORMAT:
        wrong.append(f"the header's Format is not {FORMAT}")
    named, texts = set(), set()
    if "License" in header:
        named.update(names(header["License"][0]))
    for p in rest:
        if "Files" in p:
            for field in ("Copyright", "License"):
                if field not in p:
                    wrong.append(f"Files: {p['Files'][0]} has no {field}")
            if "License" in p:
                first, more = p["License"]
                named.update(names(first))
                if more:
                    texts.add(first)
        elif "License" in p:
            first, more = p["License"]
            if not more:
                wrong.append(f"the stand-alone License: {first} has no text")
            if first in texts:
                wrong.append(f"License: {first} is given twice")
            texts.add(first)
        else:
            wrong.append(f"a paragraph is neither Files nor License: {sorted(p)}")
    wrong += [f"License: {n} is named but its text is not given" for n in sorted(named - texts)]
    wrong += [f"License: {n} is given but never named" for n in sorted(texts - named)]
    return wrong


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__.split("Usage: ")[1].strip())
    with open(sys.argv[1], encoding="utf-8") as f:
        wrong = problems(f.read())
    for w in wrong:
        print(f"{sys.argv[1]}: {w}", file=sys.stderr)
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
