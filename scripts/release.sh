#!/usr/bin/env bash
# Builds every release artifact from this tree into DIR (default dist/ in the tree), with
# SHA256SUMS:
#
#   tribonacci-<version>-win32.zip            32-bit and 64-bit Windows
#   tribonacci_<version>_amd64.deb            Debian, Ubuntu (64-bit)
#   tribonacci_<version>_i386.deb             Debian, Ubuntu (32-bit)
#   tribonacci_<version>_arm64.deb            Debian, Ubuntu, Raspberry Pi OS (64-bit ARM)
#   tribonacci_<version>_armhf.deb            Debian, Raspberry Pi OS (32-bit ARM, ARMv7)
#   tribonacci-<version>-Linux-x86_64.tar.gz  any 64-bit Linux
#   tribonacci-<version>-Linux-aarch64.tar.gz any 64-bit ARM Linux
#   tribonacci-<version>.tar.gz               the source: the last commit's tracked files
#                                             (made only in a git checkout)
#   <artifact>.cdx.json                       beside each binary artifact: its bill of
#                                             materials (CycloneDX 1.5)
#
# Each binary comes from a workflow preset (CMakePresets.json) in build-release*/. Every time
# stamp in them is SOURCE_DATE_EPOCH, or else the time of the commit (which a source tarball
# carries in cmake/commit_time.cmake), so that two builds of one commit are byte for byte the
# same, from a checkout or from its source tarball.
#
# DIR must be new, empty, or an earlier output of this script (artifacts and SHA256SUMS
# only); the script deletes nothing else, and refuses any other directory.
#
# It refuses a checkout with uncommitted changes to tracked files, since the source tarball
# holds the last commit: --allow-dirty builds anyway, for trying things. Every preset is
# configured afresh, so that no cache of an earlier build changes a release; the version is
# CMake's own (project(VERSION)); the umask is 022 whatever the caller's, and a builder who
# is not root packs under fakeroot, so that the archives' members are root's either way.
#
#   scripts/release.sh [--allow-dirty] [DIR]
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
set -euo pipefail
export LC_ALL=C  # one order of the files in SHA256SUMS, whatever the builder's locale

# True for a name this script writes into DIR.
is_output() {
  case "$1" in
    SHA256SUMS | tribonacci_*.deb | tribonacci-*.tar.gz | tribonacci-*.zip | *.cdx.json) return 0 ;;
    *) return 1 ;;
  esac
}

# Fails unless directory $1 (named $2 to the user) is absent or holds only what an earlier
# run wrote.
check_output_dir() {
  local entry
  [ -e "$1" ] || return 0
  if [ ! -d "$1" ] || [ -L "$1" ]; then
    echo "release.sh: $2 is not a directory; name a new or empty one" >&2
    exit 1
  fi
  while IFS= read -r -d '' entry; do
    if [ -L "$entry" ] || [ ! -f "$entry" ] || ! is_output "${entry##*/}"; then
      echo "release.sh: refusing to write into $2: it holds ${entry##*/}, which this" \
        "script does not make; name a new or empty directory, or an earlier release output" >&2
      exit 1
    fi
  done < <(find "$1" -mindepth 1 -maxdepth 1 -print0)
}

# Stops the script with a message.
die() {
  echo "release.sh: $*" >&2
  exit 1
}

allow_dirty=false
if [ "${1:-}" = --allow-dirty ]; then
  allow_dirty=true
  shift
fi
umask 022
tree=$(cd "$(dirname "$0")/.." && pwd)
out=$tree/dist
if [ $# -gt 0 ]; then out=$(realpath -m -- "$1"); fi  # as the caller named it
check_output_dir "$out" "${1:-dist}"

cd "$tree"
if [ -e .git ] && [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  $allow_dirty || die "the tree has uncommitted changes, and the source tarball would not" \
    "hold what the programs are built from: commit them, or pass --allow-dirty to try things"
  echo "release.sh: warning: uncommitted changes: the source tarball holds the last commit," \
    "the other artifacts this tree" >&2
fi
pack=()
if [ "$(id -u)" != 0 ]; then
  command -v fakeroot >/dev/null || die "fakeroot is needed to build as a user other than root"
  pack=(fakeroot)
fi
mkdir -p "$out"
find "$out" -mindepth 1 -maxdepth 1 -type f -delete  # only earlier outputs, checked above

for preset in release release-linux32 release-arm64 release-armhf release-win32; do
  rm -rf "build-$preset"
  "${pack[@]}" cmake --workflow --preset "$preset"
  for artifact in "build-$preset"/packages/*.{deb,tar.gz,zip}; do
    [ -f "$artifact" ] || continue
    bom=build-$preset/sbom/${artifact##*/}.cdx.json
    [ -f "$bom" ] || die "no bill of materials $bom"
    cp "$artifact" "$bom" "$out"
  done
done
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-release/CMakeCache.txt)
[ -n "$version" ] || die "build-release/CMakeCache.txt names no project version"
if [ -e .git ]; then
  git archive --format=tar --prefix="tribonacci-$version/" HEAD |
    gzip -9n >"$out/tribonacci-$version.tar.gz"
fi
cd "$out"
sha256sum -- * >SHA256SUMS
cat SHA256SUMS
