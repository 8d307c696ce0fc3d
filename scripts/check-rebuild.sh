#!/usr/bin/env bash
# Builds the release in folder DIR again from its own source tarball, and fails unless every
# artifact it can make comes out byte for byte the same, as an ordinary user (the apt
# repository, reprepro's indices of those .debs, is signed and dated at its publication):
#   - once by another builder, in a fresh Debian system of this machine's release
#     (scripts/systems.sh) with what the source's own scripts/install-deps.sh installs for a
#     release: a user of its own there, with umask 077, on one CPU, in a locale whose order
#     differs from C's, with no git and no SOURCE_DATE_EPOCH, in a folder whose path holds a
#     space;
#   - twice by reprotest, here, beside it, under a varied environment, build path, umask, time zone,
#     locale, time, home, kernel, CPUs and address randomization (file order aside, which it
#     varies with a FUSE mount).
#
#   scripts/check-rebuild.sh DIR
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
set -euo pipefail
[ $# -eq 1 ] && [ -d "$1" ] && [[ $1 != -* ]] || { echo "usage: $0 DIR" >&2; exit 2; }
dist=$(realpath -- "$1")
cd "$(dirname "$0")/.."
source scripts/beside.sh
source scripts/systems.sh
unset TRIBONACCI_SIGNING_KEY GNUPGHOME  # no rebuild is ever signed

# Stops with a message.
die() {
  echo "rebuild: $*" >&2
  exit 1
}

# What the builder does in the fresh system, as root there: installs what a release needs,
# makes itself a user, and builds the release from source tarball $1 as that user, into $2.
# shellcheck disable=SC2016
builder='set -euo pipefail
  tar -xzf "$1" -C /tmp
  /tmp/tribonacci-*/scripts/install-deps.sh release
  sed -i "s/^# *\(en_US.UTF-8 UTF-8\)/\1/" /etc/locale.gen
  locale-gen >/dev/null
  useradd --create-home builder
  runuser -u builder -- mkdir "/home/builder/tribonacci rebuilt"
  runuser -u builder -- tar -xzf "$1" -C "/home/builder/tribonacci rebuilt"
  cd "/home/builder/tribonacci rebuilt"/tribonacci-*/
  runuser -u builder -- env -u SOURCE_DATE_EPOCH HOME=/home/builder LC_ALL=en_US.UTF-8 \
    taskset -c 0 bash -c "umask 077 && scripts/release.sh" >/srv/out/release.log 2>&1 ||
    { tail -n 40 /srv/out/release.log; exit 1; }
  cp dist/SHA256SUMS /srv/out/'

# The lines of SHA256SUMS $1 but those of what a rebuild from the source tarball cannot make:
# the tarball itself, Debian's source package (of debian/, which the tarball leaves out), and
# the keyring package (of the release key, which no rebuild holds).
rebuilt_sums() {
  grep -Ev " (tribonacci-$version\.tar\.gz|tribonacci_[^ ]*\.(dsc|orig\.tar\.gz|debian\.tar\.xz)|tribonacci-archive-keyring_[^ ]*\.deb)$" "$1"
}

# Builds the release from source tarball $1 as another builder in a fresh system, and fails
# unless its SHA256SUMS is DIR's, but for the source tarball and the source package.
rebuilt_elsewhere() {
  mkdir "$work/in" "$work/out"
  cp "$1" "$work/in/"
  in_fresh_system "$(. /etc/os-release && echo "$VERSION_CODENAME")" --include passwd,locales \
    --in "$work/in" /srv/in --out /srv/out "$work/out" -- \
    bash -c "mkdir /srv/out && $builder" _ "/srv/in/${1##*/}" >"$work/elsewhere.log" 2>&1 ||
    die "the release from $1 fails in a fresh system: see $work/elsewhere.log"
  diff <(rebuilt_sums "$dist/SHA256SUMS") "$work/out/SHA256SUMS" ||
    die "the release built from $1 by another builder differs from $dist"
  echo "rebuild: every artifact again from the source tarball, by another builder in a fresh" \
    "system, with umask 077 on one CPU in another locale and a folder whose path holds a space"
}

# Builds the release twice from source tarball $1 with reprotest, varying all it can here
# without mounting anything, and fails on any difference.
rebuilt_by_reprotest() {
  mkdir -p "$work/reprotest"
  tar -xzf "$1" -C "$work/reprotest"
  mkdir -p "$work/tmp"  # reprotest's own folders, removed with this one whatever ends it
  (cd "$work/reprotest/tribonacci-$version" && TMPDIR=$work/tmp reprotest \
    --vary=-user_group,-domain_host,-fileordering --min-cpus="$(nproc)" \
    --store-dir "$work/reprotest-store" 'scripts/release.sh dist' 'dist/*') \
    >"$work/reprotest.log" 2>&1 || die "reprotest finds differences: see $work/reprotest.log"
  echo "rebuild: reprotest finds no difference under varied path, environment, time, time" \
    "zone, locale, umask, home, kernel, CPUs and ASLR"
}

version=$(sed -n 's/^tribonacci-\([0-9][^-]*\)\.tar\.gz$/\1/p' <(ls "$dist"))
[ -n "$version" ] || die "no source tarball tribonacci-<version>.tar.gz in $dist"
work=$(mktemp -d "${TMPDIR:-/tmp}/tribonacci-rebuild.XXXXXX")
trap 'end_work "$work" $? rebuild' EXIT
end_with_signals
tools_tmpdir "$work"
# Side by side: one waits mostly on apt, the other on the processor.
logs=$work
beside by-another-builder rebuilt_elsewhere "$dist/tribonacci-$version.tar.gz"
beside by-reprotest rebuilt_by_reprotest "$dist/tribonacci-$version.tar.gz"
collect
