#!/usr/bin/env bash
# Installs from Debian's archive what the build, the tests and CI's legs need, on Debian 12
# (bookworm) or 13 (trixie) alike; needs root. Package names that differ between the two
# releases are chosen here: GCC's version (12 or 14) names the C++ runtime packages of the
# other architectures.
#
#   scripts/install-deps.sh        everything .ci/run needs
#   scripts/install-deps.sh lean   the build, the test suite, the lint leg and the arm64 target
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive

# Installs the packages in the arguments, quietly.
install() {
  apt-get install -y -qq --no-install-recommends "$@" >/dev/null
}

# Prints the packages of the C library and C++ runtime of each Debian architecture in the
# arguments, for GCC version $gcc.
runtimes() {
  local arch
  for arch in "$@"; do echo "libc6-dev:$arch libstdc++-$gcc-dev:$arch"; done
}

case "${1:-all}" in
  all) archs=(i386 arm64 armhf) ;;  # i386 for wine32 too
  lean) archs=(arm64) ;;
  *)
    echo "usage: $0 [lean]" >&2
    exit 2
    ;;
esac
for arch in "${archs[@]}"; do dpkg --add-architecture "$arch"; done
apt-get update -qq
install cmake g++ make git libgtest-dev googletest python3 ca-certificates \
  clang-format clang-tidy cppcheck reuse mandoc g++-aarch64-linux-gnu qemu-user
gcc=$(g++ -dumpversion)
# shellcheck disable=SC2046 # one word a package
install $(runtimes "${archs[@]}")
[ "${1:-all}" = all ] || exit 0

install libbenchmark-dev time g++-i686-linux-gnu g++-arm-linux-gnueabihf g++-s390x-linux-gnu \
  g++-mingw-w64-i686 wine wine32 clang libclang-rt-dev valgrind ninja-build \
  man-db lintian unzip locales reprotest diffoscope-minimal faketime disorderfs debootstrap \
  cme libconfig-model-dpkg-perl debhelper dpkg-dev strip-nondeterminism zip
# Node.js and npm for the bills of materials' validator, where the machine lacks them.
command -v npm >/dev/null || install nodejs npm
# A locale whose collation differs from C's, for the release's second build.
sed -i 's/^# *\(en_US.UTF-8 UTF-8\)/\1/' /etc/locale.gen
locale-gen >/dev/null
