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
#   scripts/release.sh [DIR]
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

tree=$(cd "$(dirname "$0")/.." && pwd)
out=$tree/dist
if [ $# -gt 0 ]; then out=$(realpath -m -- "$1"); fi  # as the caller named it
check_output_dir "$out" "${1:-dist}"
mkdir -p "$out"
find "$out" -mindepth 1 -maxdepth 1 -type f -delete  # only earlier outputs, checked above

cd "$tree"
if [ -e .git ]; then
  version=$(sed -n 's/^project(tribonacci VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
  [ -z "$(git status --porcelain)" ] ||
    echo "release.sh: warning: uncommitted changes: the source tarball holds the last" \
      "commit, the other artifacts this tree" >&2
  git archive --format=tar --prefix="tribonacci-$version/" HEAD |
    gzip -9n >"$out/tribonacci-$version.tar.gz"
fi
for preset in release release-linux32 release-arm64 release-armhf release-win32; do
  rm -rf "build-$preset/packages"
  cmake --workflow --preset "$preset"
  for artifact in "build-$preset"/packages/*.{deb,tar.gz,zip}; do
    [ -f "$artifact" ] || continue
    bom=build-$preset/sbom/${artifact##*/}.cdx.json
    [ -f "$bom" ] || { echo "release.sh: no bill of materials $bom" >&2; exit 1; }
    cp "$artifact" "$bom" "$out"
  done
done
cd "$out"
sha256sum -- * >SHA256SUMS
cat SHA256SUMS
