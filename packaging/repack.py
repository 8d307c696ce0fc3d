#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
"""repack - rewrites a package that cpack made, in place, so that nothing of the builder's
machine shows in it.

  .tar.gz, .zip  members in the order of their names, not of the file system's listing;
                 each member's data and metadata as they were
  .deb           its members owned by root with mode 644, whatever the umask; with
                 --built-using, the field added to the control file, which cpack cannot
                 do itself

Usage: repack.py PACKAGE [--built-using TEXT]
"""
import argparse
import gzip
import io
import struct
import sys
import tarfile
import zipfile


def gzip_time(data):
    """Returns the time stamp in the header of gzip DATA."""
    return struct.unpack("<I", data[4:8])[0]


def sorted_tar(members, read):
    """Returns a tar archive of MEMBERS in name order; READ gives a file member's data."""
    out = io.BytesIO()
    with tarfile.open(fileobj=out, mode="w", format=tarfile.GNU_FORMAT) as tar:
        for member in sorted(members, key=lambda m: m.name):
            tar.addfile(member, io.BytesIO(read(member)) if member.isfile() else None)
    return out.getvalue()


def gzipped(data, mtime):
    """Returns DATA gzipped at the highest level, with MTIME and no name in the header."""
    out = io.BytesIO()
    with gzip.GzipFile(filename="", mode="wb", fileobj=out, mtime=mtime) as f:
        f.write(data)
    return out.getvalue()


def repack_tarball(path):
    with open(path, "rb") as f:
        packed = f.read()
    with tarfile.open(fileobj=io.BytesIO(packed), mode="r:gz") as tar:
        members = tar.getmembers()
        data = sorted_tar(members, lambda m: tar.extractfile(m).read())
    with open(path, "wb") as f:
        f.write(gzipped(data, gzip_time(packed)))


def repack_zip(path):
    with zipfile.ZipFile(path) as old:
        infos = sorted(old.infolist(), key=lambda i: i.filename)
        contents = [(info, old.read(info)) for info in infos]
    with zipfile.ZipFile(path, "w") as new:
        for info, data in contents:
            new.writestr(info, data)


def ar_members(data):
    """Returns the members of ar archive DATA as [(header fields, content)]."""
    if not data.startswith(b"!<arch>\n"):
        sys.exit("repack: not a Debian package")
    members, at = [], 8
    while at < len(data):
        header = data[at : at + 60]
        size = int(header[48:58])
        members.append((header, data[at + 60 : at + 60 + size]))
        at += 60 + size + size % 2
    return members


def ar_archive(members):
    """Returns an ar archive of MEMBERS, each owned by root with mode 644 (not the umask's)."""
    out = [b"!<arch>\n"]
    for header, content in members:
        fields = b"0".ljust(6) + b"0".ljust(6) + b"100644".ljust(8) + str(len(content)).encode()
        out.append(header[:28] + fields.ljust(30) + header[58:60])
        out.append(content + (b"\n" if len(content) % 2 else b""))
    return b"".join(out)


def with_field(control, name, value):
    """Returns CONTROL, a control file's text, with the field NAME: VALUE before Description."""
    lines = control.decode().split("\n")
    if any(line.startswith(name + ":") for line in lines):
        sys.exit(f"repack: the control file already has {name}")
    at = next(i for i, line in enumerate(lines) if line.startswith("Description:"))
    return "\n".join(lines[:at] + [f"{name}: {value}"] + lines[at:]).encode()


def repack_deb(path, built_using):
    with open(path, "rb") as f:
        members = ar_members(f.read())
    if built_using:
        add_built_using(members, built_using)
    with open(path, "wb") as f:
        f.write(ar_archive(members))


def add_built_using(members, built_using):
    """Adds the Built-Using field to the control file among MEMBERS, a package's."""
    names = [header[:16].decode().strip().rstrip("/") for header, _ in members]
    at = names.index("control.tar.gz")
    header, packed = members[at]
    with tarfile.open(fileobj=io.BytesIO(packed), mode="r:gz") as tar:
        contents = {m.name: tar.extractfile(m).read() for m in tar.getmembers() if m.isfile()}
        contents["./control"] = with_field(contents["./control"], "Built-Using", built_using)
        controls = tar.getmembers()
        for m in controls:
            if m.isfile():
                m.size = len(contents[m.name])
        data = sorted_tar(controls, lambda m: contents[m.name])
    members[at] = (header, gzipped(data, gzip_time(packed)))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("package")
    parser.add_argument("--built-using", default="")
    args = parser.parse_args()
    if args.package.endswith(".tar.gz"):
        repack_tarball(args.package)
    elif args.package.endswith(".zip"):
        repack_zip(args.package)
    elif args.package.endswith(".deb"):
        repack_deb(args.package, args.built_using)
    else:
        sys.exit(f"repack: {args.package}: not a .tar.gz, .zip or .deb")
    return 0


if __name__ == "__main__":
    sys.exit(main())
