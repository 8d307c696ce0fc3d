#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
"""Golden tests of the release's notices: the scan of a small recorded link map (fixture/),
with dpkg's answers and Debian's copyright files recorded there too, and each file written
from that scan, compared with golden/ byte for byte.

After a change that is meant to alter an output, review the difference this test prints,
then write the new outputs with: UPDATE_GOLDEN=1 tests/packaging/golden_test.py
"""
import json
import os
import sys
import unittest

sys.dont_write_bytecode = True  # nothing left in the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "packaging"))
import linkscan  # noqa: E402
import notices  # noqa: E402
import sbom  # noqa: E402

FIXTURE = os.path.join(HERE, "fixture")
GOLDEN = os.path.join(HERE, "golden")
LICENSE = os.path.join(HERE, "..", "..", "LICENSE")


def recorded_dpkg():
    """Returns a stand-in for linkscan.query that answers from fixture/dpkg.json."""
    with open(os.path.join(FIXTURE, "dpkg.json"), encoding="utf-8") as f:
        answers = json.load(f)

    def query(*args):
        if args[0] == "-S":
            binary = answers["owners"].get(args[1])
            return f"{binary}: {args[1]}\n" if binary else None
        record = answers["packages"].get(args[-1])
        return "\t".join(record) + "\n" if record else None
    return query


def recorded_file(path):
    """Returns the text of PATH as fixture/ holds it: a Debian package's copyright file from
    fixture/doc/, the LGPL from fixture/LGPL-2.1, /etc/os-release from fixture/os-release."""
    prefix = "/usr/share/doc/"
    if path.startswith(prefix):
        local = os.path.join(FIXTURE, "doc", path[len(prefix):])
    elif path == linkscan.LGPL:
        local = os.path.join(FIXTURE, "LGPL-2.1")
    elif path == linkscan.OS_RELEASE:
        local = os.path.join(FIXTURE, "os-release")
    else:
        raise AssertionError(f"the scan reads {path}, which the fixture does not hold")
    with open(local, encoding="utf-8") as f:
        return f.read()


class Golden(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        self.real_query = linkscan.query
        linkscan.query = recorded_dpkg()
        files = linkscan.linked_files(os.path.join(FIXTURE, "link.map"), "/build/tri")
        self.scan = linkscan.scan(files, linkscan.load_components(), recorded_file)
        with open(LICENSE, encoding="utf-8") as f:
            self.licence = f.read()

    def tearDown(self):
        linkscan.query = self.real_query

    def assertGolden(self, name, text):
        path = os.path.join(GOLDEN, name)
        if os.environ.get("UPDATE_GOLDEN"):
            with open(path, "w", encoding="utf-8", newline="") as f:
                f.write(text)
        with open(path, encoding="utf-8", newline="") as f:
            self.assertEqual(text, f.read(), f"{name} differs from golden/{name}")

    def test_the_scan_finds_each_linked_file_outside_the_build_and_its_notices(self):
        self.assertGolden("linked.json", json.dumps(self.scan, indent=2, ensure_ascii=True) + "\n")

    def test_notices(self):
        self.assertGolden("NOTICES", notices.notices_text(self.scan, self.licence, "1.2.3"))

    def test_debian_copyright_file(self):
        self.assertGolden("copyright", notices.copyright_dep5(
            self.scan, self.licence, "1.2.3", "tribonacci developers <dev@example.org>"))

    def test_built_using(self):
        self.assertGolden("built-using", notices.built_using(self.scan))

    def test_bill_of_materials(self):
        self.assertGolden("tribonacci_1.2.3_amd64.deb.cdx.json", sbom.sbom(
            self.scan, "tribonacci_1.2.3_amd64.deb", "0" * 64, "1.2.3", 1766300000))


if __name__ == "__main__":
    unittest.main()
