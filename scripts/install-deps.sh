#!/usr/bin/env bash
# Installs from Debian's archive what the build, the tests and CI's legs need, on Debian 12
# (bookworm) or 13 (trixie) alike; needs root, and is the one thing in CI that does. What each
# target needs is its row of packaging/targets.tsv (what its build needs, and what runs its
# programs), where @gcc@ stands for GCC's major version here (12 or 14), which names the C++
# runtime packages of the other architectures.
#
#   scripts/install-deps.sh                    everything .ci/run needs, every target's too;
#                                              and, run as root without ranges of its own in
#                                              /etc/subuid and /etc/subgid, gives root one, for
#                                              the legs that make systems in user namespaces
#   scripts/install-deps.sh lean [TARGET...]   the build, the test suite and the lint leg,
#                                              and what the targets named need
#   scripts/install-deps.sh release            what scripts/release.sh needs to build a release
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
# shellcheck source=scripts/targets.sh
source "$(dirname "$0")/targets.sh"

# Installs the packages in the arguments, quietly.
install() {
  apt-get install -y -qq --no-install-recommends "$@" >/dev/null
}

# Gives root a range of 65536 ids in /etc/subuid and /etc/subgid, past every range there, when
# it has none in either, as useradd gives an ordinary user: sbuild and autopkgtest map a
# system's users to it. Its line goes first, where the --map-auto of Debian 12's
# unshare (autopkgtest's unshare backend) looks for root's.
give_root_a_range() {
  local start file
  if grep -q '^root:' /etc/subuid 2>/dev/null && grep -q '^root:' /etc/subgid 2>/dev/null; then
    return
  fi
  start=$(cat /etc/subuid /etc/subgid 2>/dev/null |
    awk -F: '$2 + $3 > end { end = $2 + $3 } END { print (end > 100000 ? end : 100000) }')
  for file in /etc/subuid /etc/subgid; do
    { echo "root:$start:65536"; grep -v '^root:' "$file" 2>/dev/null || true; } >"$file.new"
    chmod 644 "$file.new"
    mv "$file.new" "$file"
  done
  echo "install-deps: gave root the ids $start to $((start + 65535)) in /etc/subuid and" \
    "/etc/subgid, for the systems the legs make in user namespaces"
}

mode=${1:-all}
case "$mode" in
  all) chosen=("${targets[@]}") ;;
  lean) chosen=("${@:2}") ;;
  release)
    chosen=()
    for target in "${targets[@]}"; do
      [ "${target_release[$target]}" = - ] || chosen+=("$target")
    done
    ;;
  *)
    echo "usage: $0 [lean [TARGET...] | release]" >&2
    exit 2
    ;;
esac
packages=()
for target in "${chosen[@]}"; do
  [ -n "${target_packages[$target]:-}" ] || { echo "$0: no target $target" >&2; exit 2; }
  fields=("${target_packages[$target]}")
  [ "$mode" = release ] || fields+=("${target_runs[$target]}")  # a release runs no program
  for field in "${fields[@]}"; do
    [ "$field" = - ] && continue
    read -ra more <<<"$field"
    packages+=("${more[@]}")
  done
done
for package in "${packages[@]}"; do
  [[ $package != *:* ]] || dpkg --add-architecture "${package#*:}"
done
apt-get update -qq
# The build's and the test suite's packages: debian/control's Build-Depends, by apt-get
# build-dep (which adds build-essential); the source tarball leaves debian/ out.
top=$(cd "$(dirname "$0")/.." && pwd)
if [ -f "$top/debian/control" ]; then
  apt-get build-dep -y -qq --no-install-recommends "$top" >/dev/null
else
  install cmake g++ make libgtest-dev python3
fi
if [ "$mode" = release ]; then
  install mandoc zip strip-nondeterminism dpkg-dev gnupg gpgv reprepro
else
  install git googletest ca-certificates clang-format clang-tidy cppcheck reuse mandoc shfmt \
    shellcheck
fi
gcc=$(g++ -dumpversion)
[ ${#packages[@]} -eq 0 ] || install "${packages[@]//@gcc@/$gcc}"
[ "$mode" = all ] || exit 0

install libbenchmark-dev time clang libclang-rt-dev valgrind ninja-build lintian unzip cme \
  libconfig-model-dpkg-perl dpkg-dev strip-nondeterminism zip gnupg gpgv reprepro sqv file \
  sbuild mmdebstrap autopkgtest uidmap iproute2
# Node.js and npm for the bills of materials' validator, where the machine lacks them.
command -v npm >/dev/null || install nodejs npm
if [ "$(id -u)" = 0 ]; then give_root_a_range; fi
