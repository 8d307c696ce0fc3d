#!/usr/bin/env bash
# Run inside a fresh system (scripts/fresh-system.sh) by the package leg and the
# other-release leg: unpacks the Debian source package DSC (the release's source tarball as
# its .orig.tar.gz, and debian/) and builds it as a Debian maintainer would, with no build
# profile and from what apt-get build-dep installs alone. It checks the package against what
# Debian Policy asks: the program linked dynamically with the C library, Depends filled in, a
# -dbgsym package, the test suite run, no lintian override, no Built-Using, lintian --pedantic
# of this release clean on the binary and the source package, the source package made again
# in a tree where upstream's builds have been (debian/ alone beside the .orig.tar.gz), and
# DEB_BUILD_OPTIONS=nostrip keeping the program's symbols.
# The routine edits of Debian's own must build with their tests: a binNMU (a binary-only
# changelog entry, dpkg-buildpackage -B) and another Maintainer. autopkgtest then runs
# debian/tests on the .deb and on each DEB given.
#
#   scripts/check-debian-build.sh DSC [DEB...]
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
set -euo pipefail
dsc=$1
shift
release=$(. /etc/os-release && echo "Debian $VERSION_ID")
trap 'echo "debian-build: line $LINENO: $BASH_COMMAND fails" >&2' ERR

# Stops with a message.
die() {
  echo "debian-build ($release): $*" >&2
  exit 1
}

# Runs lintian --pedantic on the files in the arguments, failing on an error or a warning. An
# initial upload closes its ITP bug, which the maintainer who takes the package files.
lint() {
  local out status=0
  out=$(lintian --pedantic --fail-on error,warning --suppress-tags initial-upload-closes-no-bugs \
    --info "$@" 2>&1) || status=$?
  grep -v 'root privileges' <<<"$out" || true
  [ "$status" -eq 0 ] || die "lintian finds errors or warnings in $*"
}

# Builds the binary packages with dpkg-buildpackage and the options in the arguments, logging
# to ../$1.log, and fails unless the test suite ran and passed.
build_tested() {
  local log=../$1.log
  shift
  dpkg-buildpackage -us -uc "$@" >"$log" 2>&1 || { tail -n 40 "$log" >&2; die "the build ($*) fails"; }
  grep -q '^100% tests passed, 0 tests failed out of [1-9]' "$log" ||
    die "the test suite did not run in the build ($*)"
}

apt-get update -qq
apt-get install -y -qq --no-install-recommends dpkg-dev >/dev/null
mkdir -p /build
cp "$dsc" "$(dirname "$dsc")"/tribonacci_*.orig.tar.gz "$(dirname "$dsc")"/tribonacci_*.debian.tar.* /build/
dpkg-source -x "/build/${dsc##*/}" /build/tribonacci >/dev/null
cd /build/tribonacci
version=$(dpkg-parsechangelog -S Version)
arch=$(dpkg --print-architecture)
deb=../tribonacci_${version}_$arch.deb

apt-get build-dep -y -qq ./ >/dev/null
build_tested build -b
echo "debian-build ($release): $version built from apt-get build-dep alone, and the test suite passed"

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
# What upstream's builds and releases leave in a tree, which is no change to the upstream source.
mkdir -p build dist build-dist.test build-release
touch build/x dist/x build-dist.test/x build-release/x
dpkg-buildpackage -S -us -uc >../source.log 2>&1 || { tail -n 20 ../source.log >&2; die "dpkg-buildpackage -S fails"; }
lint ../tribonacci_"${version}".dsc
listed=$(tar -tf ../tribonacci_"${version}".debian.tar.*)
if grep -qv '^debian/' <<<"$listed" || grep -q '^debian/patches/' <<<"$listed"; then
  die "the source package holds more than upstream's tarball and debian/: $listed"
fi
rm -rf build dist build-dist.test build-release
echo "debian-build ($release): lintian --pedantic finds no error or warning in the packages" \
  "or the source package, which holds debian/ alone beside the .orig.tar.gz"

for test_deb in "$deb" "$@"; do
  autopkgtest "$test_deb" ./ -- null >../autopkgtest.log 2>&1 ||
    { tail -n 30 ../autopkgtest.log >&2; die "autopkgtest fails on $test_deb"; }
  echo "debian-build ($release): autopkgtest passes on $test_deb"
done

cp debian/changelog ../changelog
{ printf 'tribonacci (%s+b1) unstable; urgency=low, binary-only=yes\n\n' "$version"
  printf '  * Binary-only non-maintainer upload for %s; no source changes.\n' "$arch"
  printf '  * Rebuild against the current toolchain.\n\n'
  printf ' -- amd64 Build Daemon <buildd_%s@buildd.debian.org>  %s\n\n' "$arch" "$(date -R)"
  cat ../changelog; } >debian/changelog
build_tested binnmu -B
[ -f "../tribonacci_${version}+b1_$arch.deb" ] || die "the binNMU made no tribonacci_${version}+b1_$arch.deb"
cp ../changelog debian/changelog
cp debian/control ../control
sed -i 's/^Maintainer: .*/Maintainer: A Debian Developer <developer@debian.org>/' debian/control
build_tested maintainer -b
[ "$(dpkg-deb -f "$deb" Maintainer)" = "A Debian Developer <developer@debian.org>" ] ||
  die "the build with another Maintainer does not name it"
cp ../control debian/control
echo "debian-build ($release): a binNMU (dpkg-buildpackage -B) and another Maintainer build," \
  "and their tests pass"

DEB_BUILD_OPTIONS="nostrip nocheck" dpkg-buildpackage -b -us -uc >../nostrip.log 2>&1 ||
  { tail -n 20 ../nostrip.log >&2; die "the nostrip build fails"; }
rm -rf ../unpacked
dpkg-deb -x "$deb" ../unpacked
sections=$(readelf -S "$program")
grep -q '\.symtab' <<<"$sections" || die "with nostrip, $program has no symbols"
echo "debian-build ($release): DEB_BUILD_OPTIONS=nostrip keeps the program's symbols"
