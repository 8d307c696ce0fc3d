#!/usr/bin/env bash
# Checks Debian's source package DSC, as a release makes it, with Debian's own tools in
# systems of Debian release RELEASE (default: this machine's), as Debian's buildds build
# packages: sbuild in unshare mode, in the build system of scripts/systems.sh, as an
# ordinary user.
#   - sbuild builds it as Debian Policy wants, and that release's lintian --pedantic passes on
#     it (sbuild runs lintian, and fails the build on an error or warning): the program
#     linked dynamically, Depends filled in, a -dbgsym package, the test suite run and
#     passed, no Built-Using, no lintian override, debian/copyright as its copyright file,
#     upstream's CHANGELOG.md as changelog.gz beside changelog.Debian.gz;
#   - what Debian does to a package without its maintainer builds with its tests: another
#     Maintainer (lintian aside), with DEB_BUILD_OPTIONS=nostrip keeping the program's
#     symbols, and, in this machine's release, a binNMU, made as the buildds make one
#     (sbuild --binNMU);
#   - sbuild --host=arm64 cross-builds it (the cross and nocheck profiles) for arm64, in this
#     machine's release;
#   - dpkg-source makes it again from a tree where upstream's builds have been: debian/
#     beside the .orig.tar.gz, and no change to it;
#   - autopkgtest, its unshare backend, runs debian/tests on the package built and on each
#     DEB given of this machine's architecture;
#   - the other Debian release's lintian passes on the DEBs given, in a fresh system of it.
#
#   scripts/check-debian.sh [--release bookworm|trixie] DSC [DEB...]
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
set -euo pipefail
release=$(. /etc/os-release && echo "$VERSION_CODENAME")
if [ "${1:-}" = --release ]; then
  release=$2
  shift 2
fi
if [ $# -eq 0 ] || [[ $1 == -* ]] || [[ $release != @(bookworm|trixie) ]]; then
  echo "usage: $0 [--release bookworm|trixie] DSC [DEB...]" >&2
  exit 2
fi
dsc=$(realpath -- "$1")
shift
debs=()
for deb in "$@"; do debs+=("$(realpath -- "$deb")"); done
cd "$(dirname "$0")/.."
source scripts/beside.sh
source scripts/systems.sh

# Stops with a message.
die() {
  echo "debian ($release): $*" >&2
  exit 1
}

# Builds the source package $2 with sbuild in folder $1 of the work folder, with the sbuild
# options after $2, and fails unless it builds and lintian passes; prints its build log. On a
# loaded machine sbuild now and then fails to unpack its system ("copy() failed: Broken
# pipe", the session never made), before anything of the package is done: that alone is
# tried once more, the first log kept as unpack-failed.log.
build() {
  local folder=$work/$1 source=$2 try
  shift 2
  mkdir "$folder"
  for try in 1 2; do
    if (cd "$folder" && SBUILD_CONFIG=$work/sbuild.conf debian_tool sbuild --dist=unstable \
      --chroot="$tarball" "$@" "$source") >"$folder/sbuild.log" 2>&1; then
      find "$folder" -name '*Z.build'
      return 0
    fi
    [ "$try" -eq 1 ] && grep -qx 'Fail-Stage: create-session' "$folder"/*Z.build 2>/dev/null || break
    echo "debian ($release): sbuild $* could not unpack its system; once more" >&2
    cat "$folder"/*Z.build >"$folder/unpack-failed.log"
    rm -f "$folder"/*.build
  done
  tail -n 40 "$folder"/*.build >&2
  die "sbuild $* fails: see $folder/"
}

# Fails unless the build log $1 shows the test suite run and passed.
tested() {
  grep -q '^100% tests passed, 0 tests failed out of [1-9]' "$1" ||
    die "the test suite did not run and pass in $1"
}

# Fails unless the .deb $1 of the Policy build is what Debian Policy asks for.
policy_package() {
  local depends dynamic unpacked=$work/policy/unpacked
  depends=$(dpkg-deb -f "$1" Depends)
  [[ $depends == *libc6* ]] || die "${1##*/} does not depend on libc6: $depends"
  dpkg-deb -x "$1" "$unpacked"
  dynamic=$(readelf -dW "$unpacked/usr/bin/tribonacci")
  grep -q 'NEEDED.*\[libc\.so\.6\]' <<<"$dynamic" || die "its program is not linked with libc.so.6"
  if grep -q 'NEEDED.*\[libstdc++\.so' <<<"$dynamic" && [[ $depends != *libstdc++6* ]]; then
    die "its program needs libstdc++.so, but ${1##*/} does not depend on libstdc++6: $depends"
  fi
  [ -z "$(dpkg-deb -f "$1" Built-Using)" ] || die "${1##*/} has a Built-Using field"
  [ ! -e "$unpacked/usr/share/lintian" ] || die "${1##*/} holds a lintian override"
  cmp "$unpacked/usr/share/doc/tribonacci/copyright" "$work/source/debian/copyright" ||
    die "${1##*/}'s copyright file is not debian/copyright"
  [ -f "$unpacked/usr/share/doc/tribonacci/changelog.Debian.gz" ] ||
    die "${1##*/} has no changelog.Debian.gz"
  gunzip -c "$unpacked/usr/share/doc/tribonacci/changelog.gz" >"$work/policy/changelog"
  cmp -s "$work/policy/changelog" "$work/source/CHANGELOG.md" ||
    die "${1##*/}'s changelog.gz is not upstream's CHANGELOG.md"
  echo "debian ($release): linked dynamically (Depends: $depends), with a -dbgsym package"
}

# Fails unless the binary .deb $1 holds a program whose symbols are kept.
symbols_kept() {
  local sections
  dpkg-deb -x "$1" "$1.unpacked"
  sections=$(readelf -S "$1.unpacked/usr/bin/tribonacci")
  grep -q '\.symtab' <<<"$sections" || die "with nostrip, ${1##*/}'s program has no symbols"
}

# Makes the source package again from a tree of it where upstream's builds and releases have
# left their folders, and fails unless it holds debian/ alone beside the .orig.tar.gz.
source_again() {
  local listed
  mkdir "$work/again"
  cp "$(dirname "$dsc")"/tribonacci_*.orig.tar.gz "$work/again/"
  dpkg-source -x "$dsc" "$work/again/tree" >/dev/null 2>&1
  mkdir -p "$work/again/tree/"{build,dist,build-dist.test,obj-x86_64-linux-gnu}
  touch "$work/again/tree/"{build,dist,build-dist.test,obj-x86_64-linux-gnu}/x
  (cd "$work/again" && dpkg-source -b tree) >"$work/again.log" 2>&1 ||
    die "dpkg-source -b fails in a tree where upstream's builds have been: see $work/again.log"
  listed=$(tar -tf "$work"/again/tribonacci_*.debian.tar.*)
  if grep -qv '^debian/' <<<"$listed" || grep -q '^debian/patches/' <<<"$listed"; then
    die "the source package made again holds more than debian/: $listed"
  fi
  echo "debian ($release): dpkg-source makes it again, debian/ alone, where upstream's builds have been"
}

# Runs debian/tests with autopkgtest on the .deb $1, installed in a system of the release.
autopkgtested() {
  debian_tool autopkgtest -U "$1" "$dsc" -- unshare -t "$tarball" >"$1.autopkgtest.log" 2>&1 ||
    { tail -n 30 "$1.autopkgtest.log" >&2; die "autopkgtest fails on ${1##*/}"; }
  echo "debian ($release): autopkgtest passes on ${1##*/}"
}

# Runs the other Debian release's lintian on the DEBs given, in a fresh system of it.
other_lintian() {
  local other=bookworm
  [ "$release" != bookworm ] || other=trixie
  in_fresh_system "$other" --include lintian --in "$work/debs" /srv/debs -- bash -c \
    'lintian --version && lintian --pedantic --fail-on error,warning --info /srv/debs/*.deb' \
    >"$work/other-lintian.log" 2>&1 ||
    { tail -n 30 "$work/other-lintian.log" >&2; die "the $other lintian fails on the .debs"; }
  echo "debian ($release): $(head -n 1 "$work/other-lintian.log") of Debian $other passes on" \
    "${debs[*]##*/}"
}

# The Policy build, what Policy asks of its package, and debian/tests on it and on the DEBs
# given of this machine's architecture.
policy_checks() {
  local log deb
  log=$(build policy "$dsc")
  tested "$log"
  [ -f "$work/policy/tribonacci-dbgsym_${version}_$arch.deb" ] || die "no -dbgsym package"
  echo "debian ($release): sbuild builds $version, the test suite passes, and lintian passes"
  policy_package "$work/policy/tribonacci_${version}_$arch.deb"
  autopkgtested "$work/policy/tribonacci_${version}_$arch.deb"
  for deb in "${debs[@]}"; do
    deb=$work/debs/${deb##*/}
    [ "$(dpkg-deb -f "$deb" Architecture)" != "$arch" ] || autopkgtested "$deb"
  done
}

# A binNMU, as the buildds make one (unless $1 says no-binnmu), and a build with another
# Maintainer and nostrip: each passes its tests.
routine_edits() {
  local log edits=
  # Without lintian: what they change is no fault of the package's.
  if [ "${1:-}" != no-binnmu ]; then
    log=$(build binnmu "$dsc" --binNMU=1 --make-binNMU="Rebuild against the current toolchain." \
      --maintainer="$arch Build Daemon <buildd_$arch@buildd.debian.org>" --no-run-lintian)
    tested "$log"
    [ -f "$work/binnmu/tribonacci_${version}+b1_$arch.deb" ] || die "the binNMU made no ${version}+b1"
  fi
  mkdir "$work/maintainer-source"
  cp "$(dirname "$dsc")"/tribonacci_*.orig.tar.gz "$work/maintainer-source/"
  cp -r "$work/source" "$work/maintainer-source/tree"
  sed -i 's/^Maintainer: .*/Maintainer: A Debian Developer <developer@debian.org>/' \
    "$work/maintainer-source/tree/debian/control"
  (cd "$work/maintainer-source" && dpkg-source -b tree) >/dev/null
  log=$(DEB_BUILD_OPTIONS=nostrip build maintainer "$work/maintainer-source/${dsc##*/}" \
    --no-run-lintian)
  tested "$log"
  [ "$(dpkg-deb -f "$work/maintainer/tribonacci_${version}_$arch.deb" Maintainer)" = \
    "A Debian Developer <developer@debian.org>" ] ||
    die "the build with another Maintainer does not name it"
  symbols_kept "$work/maintainer/tribonacci_${version}_$arch.deb"
  [ "${1:-}" = no-binnmu ] || edits="a binNMU and another Maintainer build"
  echo "debian ($release): ${edits:-another Maintainer builds} and passes its tests;" \
    "nostrip keeps the program's symbols"
}

# The cross build for arm64, as Debian makes one.
cross_build() {
  local described
  build cross "$dsc" --host=arm64 >/dev/null
  dpkg-deb -x "$work/cross/tribonacci_${version}_arm64.deb" "$work/cross/unpacked"
  described=$(file -b "$work/cross/unpacked/usr/bin/tribonacci")
  [[ $described == *"ARM aarch64"* && $described == *"dynamically linked"* ]] ||
    die "the arm64 cross build's program is not a dynamic arm64 one: $described"
  echo "debian ($release): sbuild --host=arm64 cross-builds it, linked dynamically"
}

work=$(mktemp -d "${TMPDIR:-/tmp}/tribonacci-debian.XXXXXX")
trap 'end_work "$work" $? "debian ($release)"' EXIT
end_with_signals
tools_tmpdir "$work"
# An initial upload closes its ITP bug, which the maintainer who takes the package files.
cat >"$work/sbuild.conf" <<'EOF'
$chroot_mode = 'unshare';
$run_lintian = 1;
$lintian_require_success = 1;
$lintian_opts = ['--pedantic', '--fail-on', 'error,warning', '--suppress-tags',
  'initial-upload-closes-no-bugs'];
$run_piuparts = 0;
$run_autopkgtest = 0;
$apt_upgrade = 0;
$apt_distupgrade = 0;
$unshare_tmpdir_template = "$ENV{TMPDIR}/tmp.sbuild.XXXXXXXXXX";
1;
EOF
mkdir "$work/debs"
[ ${#debs[@]} -eq 0 ] || cp "${debs[@]}" "$work/debs/"  # autopkgtest links them: copies of ours
tarball=$(system_tarball "$release")
dpkg-source -x "$dsc" "$work/source" >/dev/null 2>&1
version=$(dpkg-parsechangelog -l "$work/source/debian/changelog" -S Version)
arch=$(dpkg --print-architecture)
source_again
# Side by side: most of their time is apt's and dpkg's, in systems of their own.
logs=$work
beside policy-checks policy_checks
# The binNMU and the cross build in this machine's release alone: sbuild's cross resolver runs
# this machine's apt solver, which takes no other release's; what a binNMU does is the same.
if [ "$release" = "$(. /etc/os-release && echo "$VERSION_CODENAME")" ]; then
  beside routine-edits routine_edits
  beside cross-build cross_build
else
  beside routine-edits routine_edits no-binnmu
fi
[ ${#debs[@]} -eq 0 ] || beside other-lintian other_lintian
collect || die "${dsc##*/} fails"
echo "debian ($release): ${dsc##*/} passes"
