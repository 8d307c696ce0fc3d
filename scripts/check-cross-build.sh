#!/usr/bin/env bash
# Run inside a fresh system (scripts/fresh-system.sh) by the package leg: cross-builds the
# Debian source package DSC for Debian architecture ARCH as Debian cross-builds packages: from
# what apt-get build-dep -a ARCH installs with the cross and nocheck profiles, with
# crossbuild-essential-ARCH and the C and C++ libraries of ARCH, then dpkg-buildpackage -aARCH
# -Pcross,nocheck. Fails unless the .deb is of ARCH, its program that machine's and linked
# dynamically, and it depends on the C library.
#
#   scripts/check-cross-build.sh DSC ARCH MACHINE
#
#   MACHINE   how file(1) names the machine of ARCH's programs (an extended regular expression)
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
set -euo pipefail
dsc=$1 arch=$2 machine=$3
trap 'echo "cross-build: line $LINENO: $BASH_COMMAND fails" >&2' ERR

# Stops with a message.
die() {
  echo "cross-build ($arch): $*" >&2
  exit 1
}

dpkg --add-architecture "$arch"
apt-get update -qq
apt-get install -y -qq --no-install-recommends "crossbuild-essential-$arch" dpkg-dev file >/dev/null
apt-get satisfy -y -qq --no-install-recommends "libc-dev:$arch, libstdc++-dev:$arch" >/dev/null
mkdir -p /build
cp "$dsc" "$(dirname "$dsc")"/tribonacci_*.orig.tar.gz "$(dirname "$dsc")"/tribonacci_*.debian.tar.* /build/
dpkg-source -x "/build/${dsc##*/}" /build/tribonacci >/dev/null
cd /build/tribonacci
apt-get build-dep -y -qq -a "$arch" -P cross,nocheck ./ >/dev/null
dpkg-buildpackage -b -us -uc -a"$arch" -Pcross,nocheck >../build.log 2>&1 ||
  { tail -n 40 ../build.log >&2; die "the build fails"; }
deb=../tribonacci_$(dpkg-parsechangelog -S Version)_$arch.deb
[ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || die "$deb is not of $arch"
[[ $(dpkg-deb -f "$deb" Depends) == *libc6* ]] || die "$deb does not depend on libc6"
dpkg-deb -x "$deb" ../unpacked
described=$(file -b ../unpacked/usr/bin/tribonacci)
[[ $described =~ $machine && $described =~ dynamically\ linked ]] ||
  die "its program is not a dynamic one for $arch: $described"
echo "cross-build ($arch): apt-get build-dep -a $arch -P cross,nocheck, then dpkg-buildpackage" \
  "-a$arch -Pcross,nocheck, gives a $arch package linked dynamically"
