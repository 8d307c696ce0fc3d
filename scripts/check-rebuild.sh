#!/usr/bin/env bash
# Builds the release in folder DIR again from its own source tarball, and fails unless every
# artifact (and the apt repository's indices, where DIR has one) comes out byte for byte the
# same:
#   - once by nobody, with umask 077, on one CPU, in a locale whose order differs from C's,
#     with no git and no SOURCE_DATE_EPOCH, in a folder whose path holds a space;
#   - twice by reprotest, under a varied environment, build path, umask, time zone, locale,
#     time, file order, home, kernel and address randomization.
# Needs root (for runuser).
#
#   scripts/check-rebuild.sh DIR
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
set -euo pipefail
[ $# -eq 1 ] && [ -d "$1" ] || { echo "usage: $0 DIR" >&2; exit 2; }
dist=$(realpath -- "$1")
cd "$(dirname "$0")/.."
unset TRIBONACCI_SIGNING_KEY GNUPGHOME  # no rebuild is ever signed

# Stops with a message.
die() {
  echo "rebuild: $*" >&2
  exit 1
}

# Builds the release from source tarball $1 as nobody, and fails unless its SHA256SUMS is
# DIR's, but for the source tarball itself.
rebuilt_by_nobody() {
  local elsewhere=$work/tribonacci\ rebuilt cpu
  mkdir -p "$elsewhere"
  tar -xzf "$1" -C "$elsewhere"
  chown -R nobody:nogroup "$elsewhere"
  cpu=$(python3 -c 'import os; print(min(os.sched_getaffinity(0)))')
  (cd "$elsewhere/tribonacci-$version" && runuser -u nobody -- env -u SOURCE_DATE_EPOCH \
    -u TRIBONACCI_SIGNING_KEY -u GNUPGHOME HOME="$elsewhere" LC_ALL=en_US.UTF-8 \
    taskset -c "$cpu" bash -c 'umask 077 && scripts/release.sh') >"$work/nobody.log" 2>&1 ||
    die "the release from $1 fails: see $work/nobody.log"
  # The source tarball has neither itself nor debian/, of which Debian's source package is made.
  diff <(grep -Ev " (tribonacci-$version\.tar\.gz|tribonacci_.*\.(dsc|orig\.tar\.gz|debian\.tar\.xz))$" \
    "$dist/SHA256SUMS") "$elsewhere/tribonacci-$version/dist/SHA256SUMS" ||
    die "the release built from $1 by nobody differs from $dist"
  echo "rebuild: every artifact again from the source tarball, as nobody with umask 077 on" \
    "one CPU in another locale and a folder whose path holds a space"
  [ -d "$dist/apt" ] || return 0
  # The apt repository's indices again, from those .debs: all of it but the signatures.
  SOURCE_DATE_EPOCH=$(cmake -DPROJECT_SOURCE_DIR="$elsewhere/tribonacci-$version" \
    -P "$elsewhere/tribonacci-$version/cmake/source_date.cmake") \
    scripts/apt-repository.sh "$work/repository" \
    "$elsewhere/tribonacci-$version/dist/"*.deb >/dev/null
  for file in Packages Packages.gz Release; do
    cmp "$work/repository/$file" "$dist/apt/$file" || die "the apt repository's $file differs"
  done
  echo "rebuild: the apt repository's Packages, Packages.gz and Release again, byte for byte"
}

# Builds the release twice from source tarball $1 with reprotest, varying all it can here,
# and fails on any difference.
rebuilt_by_reprotest() {
  mkdir -p "$work/reprotest"
  tar -xzf "$1" -C "$work/reprotest"
  (cd "$work/reprotest/tribonacci-$version" && reprotest --vary=-user_group,-domain_host \
    --min-cpus="$(nproc)" --store-dir "$work/reprotest-store" 'scripts/release.sh dist' \
    'dist/*') >"$work/reprotest.log" 2>&1 || die "reprotest finds differences: see $work/reprotest.log"
  echo "rebuild: reprotest finds no difference under varied path, environment, time, time" \
    "zone, locale, umask, file order, home, kernel and ASLR"
}

version=$(sed -n 's/^tribonacci-\([0-9][^-]*\)\.tar\.gz$/\1/p' <(ls "$dist"))
[ -n "$version" ] || die "no source tarball tribonacci-<version>.tar.gz in $dist"
# Outside the tree, so that neither build finds this checkout's git.
work=$(mktemp -d /tmp/tribonacci-rebuild.XXXXXX)
chmod 755 "$work"  # for nobody's build inside
trap 'if [ $? -eq 0 ]; then rm -rf "$work"; else echo "rebuild: logs in $work" >&2; fi' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
rebuilt_by_nobody "$dist/tribonacci-$version.tar.gz"
rebuilt_by_reprotest "$dist/tribonacci-$version.tar.gz"
