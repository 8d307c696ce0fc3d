#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
"""Tests of packaging/linkscan.py's look-ups in dpkg's database, with dpkg's answers made up."""
import os
import sys
import unittest

sys.dont_write_bytecode = True  # nothing left in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "packaging"))
import linkscan  # noqa: E402

LIBC = "/usr/lib/aarch64-linux-gnu/libc.a"


class FakeDpkg:
    """Answers dpkg-query as a system with libc6-dev installed for amd64 and arm64 would."""

    def __init__(self, owners):
        self.owners = owners  # path -> what dpkg-query -S prints

    def __call__(self, *args):
        if args[0] == "-S":
            return self.owners.get(args[1])
        name = args[-1]
        records = {"libc6-dev:amd64": "glibc\t2.36-9+deb12u15\t\n",
                   "libc6-dev:arm64": "glibc\t2.36-9+deb12u15\t\n",
                   "libc6-dev-arm64-cross": "cross-toolchain-base\t68\tglibc (= 2.36-8)\n"}
        if ":" in name:
            return records.get(name)
        both = "".join(r for n, r in records.items() if n.split(":")[0] == name)
        return both or None


class NoticesLookups(unittest.TestCase):
    def setUp(self):
        self.real_query = linkscan.query

    def tearDown(self):
        linkscan.query = self.real_query

    def test_first_owner_keeps_the_architecture(self):
        cases = [("libc6-dev:arm64: " + LIBC, "libc6-dev:arm64"),
                 ("libc6-dev:amd64, libc6-dev:arm64: /usr/include/stdio.h", "libc6-dev:amd64"),
                 ("mingw-w64-i686-dev: /usr/i686-w64-mingw32/lib/crt2.o", "mingw-w64-i686-dev")]
        for answer, binary in cases:
            with self.subTest(answer=answer):
                self.assertEqual(linkscan.first_owner(answer + "\n"), binary)

    def test_a_package_of_two_architectures_is_looked_up_by_its_own(self):
        linkscan.query = FakeDpkg({LIBC: "libc6-dev:arm64: " + LIBC + "\n"})
        binary = linkscan.owner(LIBC)
        self.assertEqual(binary, "libc6-dev:arm64")
        self.assertEqual(linkscan.package(binary), ("glibc", "2.36-9+deb12u15", ""))

    def test_an_unqualified_name_with_two_records_fails_clearly(self):
        linkscan.query = FakeDpkg({})
        with self.assertRaises(SystemExit) as failed:
            linkscan.package("libc6-dev")
        self.assertIn("2 installed packages libc6-dev", str(failed.exception))

    def test_a_cross_compilers_runtime_is_refused(self):
        path = "/usr/aarch64-linux-gnu/lib/libc.a"
        linkscan.query = FakeDpkg({path: "libc6-dev-arm64-cross: " + path + "\n"})
        with self.assertRaises(SystemExit) as failed:
            linkscan.owner(path)
        self.assertIn("libc6-dev-arm64-cross", str(failed.exception))

    def test_components_name_the_architectures_package_and_its_shared_copyright(self):
        linkscan.query = FakeDpkg({LIBC: "libc6-dev:arm64: " + LIBC + "\n"})
        [entry] = linkscan.components({LIBC: ["printf.o"]}, linkscan.load_components())
        self.assertEqual(entry["component"]["name"], "The GNU C Library")
        self.assertEqual(entry["sources"], {("glibc", "2.36-9+deb12u15")})
        self.assertEqual(entry["copyright"], "/usr/share/doc/libc6-dev/copyright")

    def test_a_file_of_no_known_component_stops_the_scan(self):
        # winpthreads, from the mingw-w64 source package, has notices of its own, not known.
        known = linkscan.load_components()
        for path, source in [("/usr/i686-w64-mingw32/lib/libpthread.a", "mingw-w64"),
                             ("/usr/i686-w64-mingw32/lib/libwinpthread.dll.a", "mingw-w64"),
                             ("/usr/lib/x86_64-linux-gnu/libz.a", "zlib")]:
            with self.subTest(path=path), self.assertRaises(SystemExit) as failed:
                linkscan.component_of(known, source, path)
            self.assertIn("whose notices are not known", str(failed.exception))
        self.assertEqual(linkscan.component_of(known, "mingw-w64", "/usr/lib/libmingwex.a")["name"],
                         "The mingw-w64 runtime (start-up code, CRT extensions, import libraries)")


if __name__ == "__main__":
    unittest.main()
