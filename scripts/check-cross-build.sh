#!/usr/bin/env bash
# Run inside a fresh system (scripts/fresh-system.sh) by the package leg: cross-builds the
# upstream static package of Debian architecture ARCH from the source tarball, as a Debian
# maintainer would, from what apt-get build-dep -a ARCH installs alone (with the cross
# compilers, crossbuild-essential-ARCH), and fails unless it is the release's .deb RELEASED
# byte for byte.
#
#   scripts/check-cross-build.sh SOURCE_TARBALL ARCH RELEASED
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
set -euo pipefail
tarball=$1 arch=$2 released=$3
profile=pkg.tribonacci.static
trap 'echo "cross-build: line $LINENO: $BASH_COMMAND fails" >&2' ERR

# Stops with a message.
die() {
  echo "cross-build ($arch): $*" >&2
  exit 1
}

mkdir -p /build
tar -xzf "$tarball" -C /build
cd /build/tribonacci-*/
dpkg --add-architecture "$arch"
apt-get update -qq
apt-get install -y -qq --no-install-recommends "crossbuild-essential-$arch" >/dev/null
apt-get build-dep -y -qq -a "$arch" -P "$profile" ./ >/dev/null
dpkg-buildpackage -b -us -uc -a"$arch" -P"$profile" >../build.log 2>&1 ||
  { tail -n 40 ../build.log >&2; die "the build fails"; }
built=../tribonacci_$(dpkg-parsechangelog -S Version)_$arch.deb
cmp "$built" "$released" || die "$built is not the release's ${released##*/}"
echo "cross-build ($arch): apt-get build-dep -a $arch -P $profile, then dpkg-buildpackage," \
  "gives the release's ${released##*/} byte for byte"
