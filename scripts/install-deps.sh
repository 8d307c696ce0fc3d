#!/usr/bin/env bash
# Installs from Debian's archive what the build, the tests and CI's legs need, on Debian 12
# (bookworm) or 13 (trixie) alike; needs root. What each target needs is its row of
# packaging/targets.tsv, where @gcc@ stands for GCC's major version here (12 or 14), which
# names the C++ runtime packages of the other architectures.
#
#   scripts/install-deps.sh                    everything .ci/run needs, every target's too
#   scripts/install-deps.sh lean [TARGET...]   the build, the test suite and the lint leg,
#                                              and what the targets named need
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
source "$(dirname "$0")/targets.sh"

# Installs the packages in the arguments, quietly.
install() {
  apt-get install -y -qq --no-install-recommends "$@" >/dev/null
}

case "${1:-all}" in
  all) chosen=("${targets[@]}") ;;
  lean) chosen=("${@:2}") ;;
  *)
    echo "usage: $0 [lean [TARGET...]]" >&2
    exit 2
    ;;
esac
packages=()
for target in "${chosen[@]}"; do
  [ -n "${target_packages[$target]:-}" ] || { echo "$0: no target $target" >&2; exit 2; }
  [ "${target_packages[$target]}" != - ] || continue
  read -ra more <<<"${target_packages[$target]}"
  packages+=("${more[@]}")
done
for package in "${packages[@]}"; do
  [[ $package != *:* ]] || dpkg --add-architecture "${package#*:}"
done
apt-get update -qq
install cmake g++ make git libgtest-dev googletest python3 ca-certificates \
  clang-format clang-tidy cppcheck reuse mandoc
gcc=$(g++ -dumpversion)
[ ${#packages[@]} -eq 0 ] || install "${packages[@]//@gcc@/$gcc}"
[ "${1:-all}" = all ] || exit 0

install libbenchmark-dev time clang libclang-rt-dev valgrind ninja-build lintian unzip locales \
  reprotest diffoscope-minimal faketime disorderfs debootstrap cme libconfig-model-dpkg-perl \
  debhelper dpkg-dev strip-nondeterminism zip gnupg apt-utils
# Node.js and npm for the bills of materials' validator, where the machine lacks them.
command -v npm >/dev/null || install nodejs npm
# A locale whose collation differs from C's, for the release's second build.
sed -i 's/^# *\(en_US.UTF-8 UTF-8\)/\1/' /etc/locale.gen
locale-gen >/dev/null
