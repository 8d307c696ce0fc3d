#!/usr/bin/env bash
# Checks Debian's source package in release folder DIR (its one .dsc, and the .debs beside
# it), as a release makes it, with Debian's own tools in systems of Debian release RELEASE
# (default: this machine's), as Debian's buildds build packages: sbuild in unshare mode, in
# the build system of scripts/systems.sh, as an ordinary user. Its parts, each alone with
# --part, all in turn without:
#   policy   sbuild builds it as Debian Policy wants, and that release's lintian --pedantic
#            passes on it (sbuild runs lintian, and fails the build on an error or warning):
#            the program linked dynamically, Depends filled in, a -dbgsym package, the test
#            suite run and passed, no Built-Using, no lintian override, debian/copyright as
#            its copyright file, upstream's CHANGELOG.md as changelog.gz beside
#            changelog.Debian.gz; then autopkgtest, its unshare backend, runs debian/tests on
#            that package and on each .deb of DIR of this machine's architecture
#   edits    what Debian does to a package without its maintainer, at once in one sbuild: a
#            binNMU, as the buildds make one (sbuild --binNMU), of the source with another
#            Maintainer, built with DEB_BUILD_OPTIONS=nostrip: its tests pass, it is
#            <version>+b1, names that Maintainer, and keeps the program's symbols
#   cross    sbuild --host=arm64 cross-builds it (the cross and nocheck profiles), in this
#            machine's release alone (sbuild's cross resolver takes no other release's)
#   source   dpkg-source makes it again from a tree where upstream's builds have been:
#            debian/ beside the .orig.tar.gz, and no change to it
#   lintian  the other Debian release's lintian passes on the .debs of DIR, in a fresh
#            system of it
#
#   scripts/check-debian.sh [--release bookworm|trixie] [--part PART] DIR
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
set -euo pipefail
release=$(. /etc/os-release && echo "$VERSION_CODENAME")
parts=(policy edits cross source lintian)
while [[ ${1:-} == --* ]] && [ $# -ge 2 ]; do
  case "$1" in
    --release) release=$2 ;;
    --part) parts=("$2") ;;
    *) break ;;
  esac
  shift 2
done
if [ $# -ne 1 ] || [ ! -d "$1" ] || [[ $release != @(bookworm|trixie) ]] ||
  [[ " policy edits cross source lintian " != *" ${parts[0]} "* ]]; then
  echo "usage: $0 [--release bookworm|trixie] [--part policy|edits|cross|source|lintian] DIR" >&2
  exit 2
fi
source "$(dirname "$0")/work.sh"
dir=  # set by absolute
absolute dir "$1"
mapfile -t dscs < <(find "$dir" -maxdepth 1 -name 'tribonacci_*.dsc')
[ ${#dscs[@]} -eq 1 ] || { echo "$0: $dir holds no one tribonacci_*.dsc" >&2; exit 2; }
dsc=${dscs[0]}
mapfile -t debs < <(find "$dir" -maxdepth 1 -name 'tribonacci*.deb' | sort)
cd "$(dirname "$0")/.."
source scripts/work.sh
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
  cp "$dir"/tribonacci_*.orig.tar.gz "$work/again/"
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

# A binNMU of the source with another Maintainer, built with nostrip: it passes its tests
# and says each edit.
routine_edits() {
  local log deb=$work/edits/tribonacci_${version}+b1_$arch.deb
  mkdir "$work/edits-source"
  cp "$dir"/tribonacci_*.orig.tar.gz "$work/edits-source/"
  cp -r "$work/source" "$work/edits-source/tree"
  sed -i 's/^Maintainer: .*/Maintainer: A Debian Developer <developer@debian.org>/' \
    "$work/edits-source/tree/debian/control"
  (cd "$work/edits-source" && dpkg-source -b tree) >/dev/null
  # Without lintian: what they change is no fault of the package's.
  log=$(DEB_BUILD_OPTIONS=nostrip build edits "$work/edits-source/${dsc##*/}" --binNMU=1 \
    --make-binNMU="Rebuild against the current toolchain." \
    --maintainer="$arch Build Daemon <buildd_$arch@buildd.debian.org>" --no-run-lintian)
  tested "$log"
  [ -f "$deb" ] || die "the binNMU made no ${version}+b1"
  [ "$(dpkg-deb -f "$deb" Maintainer)" = "A Debian Developer <developer@debian.org>" ] ||
    die "the build with another Maintainer does not name it"
  symbols_kept "$deb"
  echo "debian ($release): a binNMU of the source with another Maintainer, with nostrip," \
    "builds and passes its tests; the program keeps its symbols"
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
ends_with_signals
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
dpkg-source -x "$dsc" "$work/source" >/dev/null 2>&1
version=$(dpkg-parsechangelog -l "$work/source/debian/changelog" -S Version)
arch=$(dpkg --print-architecture)
[[ " ${parts[*]} " != *" "@(policy|edits|cross)" "* ]] || tarball=$(system_tarball "$release")
for part in "${parts[@]}"; do
  case "$part" in
    policy) policy_checks ;;
    edits) routine_edits ;;
    cross)
      if [ "$release" = "$(. /etc/os-release && echo "$VERSION_CODENAME")" ]; then
        cross_build
      else
        echo "debian ($release): cross skipped: sbuild cross-builds in this machine's release alone"
        continue
      fi ;;
    source) source_again ;;
    lintian)
      if [ ${#debs[@]} -eq 0 ]; then
        echo "debian ($release): lintian skipped: $dir holds no .deb"
        continue
      fi
      other_lintian ;;
  esac
  echo "debian ($release): ${dsc##*/} passes $part"
done
