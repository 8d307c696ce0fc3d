#!/usr/bin/env bash
# Run inside a fresh system (scripts/fresh-system.sh) by the package leg and the
# other-release leg: builds the Debian package from the source tarball as a Debian
# maintainer would, with no build profile and from what apt-get build-dep installs alone,
# and checks it against what Debian Policy asks: the program linked dynamically with the C
# library, Depends filled in, a -dbgsym package, the test suite run, no lintian override, no
# Built-Using, lintian --pedantic of this release clean on the binary and the source
# package, no build output in the source package, and DEB_BUILD_OPTIONS=nostrip keeping the
# program's symbols. autopkgtest then runs debian/tests on that .deb and on each DEB given.
#
#   scripts/check-debian-build.sh SOURCE_TARBALL [DEB...]
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
set -euo pipefail
tarball=$1
shift
release=$(. /etc/os-release && echo "Debian $VERSION_ID")
trap 'echo "debian-build: line $LINENO: $BASH_COMMAND fails" >&2' ERR

# Stops with a message.
die() {
  echo "debian-build ($release): $*" >&2
  exit 1
}

# Runs lintian --pedantic on the files in the arguments, failing on an error or a warning.
lint() {
  local out status=0
  out=$(lintian --pedantic --fail-on error,warning --info "$@" 2>&1) || status=$?
  grep -v 'root privileges' <<<"$out" || true
  [ "$status" -eq 0 ] || die "lintian finds errors or warnings in $*"
}

mkdir -p /build
tar -xzf "$tarball" -C /build
cd /build/tribonacci-*/
version=$(sed -n '1s/^tribonacci (\([^)]*\)).*/\1/p' debian/changelog)  # no dpkg-dev yet
arch=$(dpkg --print-architecture)
deb=../tribonacci_${version}_$arch.deb

apt-get update -qq
apt-get build-dep -y -qq ./ >/dev/null
dpkg-buildpackage -b -us -uc >../build.log 2>&1 || { tail -n 40 ../build.log >&2; die "the build fails"; }
grep -q '^100% tests passed, 0 tests failed out of [1-9]' ../build.log || die "the test suite did not run"
echo "debian-build ($release): built from apt-get build-dep alone, and the test suite passed"

[ -f "../tribonacci-dbgsym_${version}_$arch.deb" ] || die "no -dbgsym package"
depends=$(dpkg-deb -f "$deb" Depends)
[[ $depends == *libc6* ]] || die "$deb does not depend on libc6: $depends"
dpkg-deb -x "$deb" ../unpacked
program=../unpacked/usr/bin/tribonacci
dynamic=$(readelf -dW "$program")
grep -q 'NEEDED.*\[libc\.so\.6\]' <<<"$dynamic" || die "$program is not linked with libc.so.6"
if grep -q 'NEEDED.*\[libstdc++\.so' <<<"$dynamic" && [[ $depends != *libstdc++6* ]]; then
  die "$program needs libstdc++.so, but $deb does not depend on libstdc++6: $depends"
fi
[ -z "$(dpkg-deb -f "$deb" Built-Using)" ] || die "$deb has a Built-Using field"
[ ! -e ../unpacked/usr/share/lintian ] || die "$deb holds a lintian override"
cmp ../unpacked/usr/share/doc/tribonacci/copyright debian/copyright ||
  die "$deb's copyright file is not debian/copyright"
[ "$(echo 42 | "$program")" = 41773032 ] || die "$program does not answer 41773032 for 42"
echo "debian-build ($release): linked dynamically (Depends: $depends), with a -dbgsym package"

apt-get install -y -qq --no-install-recommends lintian autopkgtest >/dev/null
lint ../tribonacci_"${version}"_"$arch".changes
# What a release and the builds leave in a tree, which the source package must not take.
mkdir -p build dist build-dist.test build-release
touch build/x dist/x build-dist.test/x build-release/x
dpkg-buildpackage -S -us -uc >../source.log 2>&1 || { tail -n 20 ../source.log >&2; die "dpkg-buildpackage -S fails"; }
lint ../tribonacci_"${version}".dsc
listed=$(tar -tf ../tribonacci_"${version}".tar.*)
if grep -qE '^[^/]+/(build|build-[^/]*|dist|obj-[^/]*)/' <<<"$listed"; then
  die "the source package holds build output"
fi
echo "debian-build ($release): lintian --pedantic finds no error or warning in the packages" \
  "or the source package, which holds no build output"

for test_deb in "$deb" "$@"; do
  autopkgtest "$test_deb" ./ -- null >../autopkgtest.log 2>&1 ||
    { tail -n 30 ../autopkgtest.log >&2; die "autopkgtest fails on $test_deb"; }
  echo "debian-build ($release): autopkgtest passes on $test_deb"
done

DEB_BUILD_OPTIONS="nostrip nocheck" dpkg-buildpackage -b -us -uc >../nostrip.log 2>&1 ||
  { tail -n 20 ../nostrip.log >&2; die "the nostrip build fails"; }
rm -rf ../unpacked
dpkg-deb -x "$deb" ../unpacked
sections=$(readelf -S "$program")
grep -q '\.symtab' <<<"$sections" || die "with nostrip, $program has no symbols"
echo "debian-build ($release): DEB_BUILD_OPTIONS=nostrip keeps the program's symbols"
