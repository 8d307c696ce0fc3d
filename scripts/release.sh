#!/usr/bin/env bash
# Builds every release artifact from this tree into DIR (default dist/), with SHA256SUMS:
#
#   tribonacci-<version>-win32.zip            32-bit and 64-bit Windows
#   tribonacci_<version>_amd64.deb            Debian, Ubuntu (64-bit)
#   tribonacci_<version>_i386.deb             Debian, Ubuntu (32-bit)
#   tribonacci-<version>-Linux-x86_64.tar.gz  any 64-bit Linux
#
# Each comes from a workflow preset (CMakePresets.json) in build-release*/. Every time stamp
# in them is SOURCE_DATE_EPOCH, or else the last commit's time, so that two builds of one
# commit are byte for byte the same.
#
#   scripts/release.sh [DIR]
set -euo pipefail
cd "$(dirname "$0")/.."

out=${1:-dist}
rm -rf "$out"
mkdir -p "$out"
for preset in release release-linux32 release-win32; do
  rm -rf "build-$preset/packages"
  cmake --workflow --preset "$preset"
  find "build-$preset/packages" -maxdepth 1 -type f \
    \( -name '*.deb' -o -name '*.tar.gz' -o -name '*.zip' \) -exec cp {} "$out" \;
done
cd "$out"
LC_ALL=C sha256sum -- * >SHA256SUMS
cat SHA256SUMS
