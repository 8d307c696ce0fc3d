#!/usr/bin/env bash
# Builds the release in folder DIR again from its own source tarball, once, by another
# builder in a fresh Debian system of this machine's release (scripts/systems.sh), with what
# the source's own scripts/install-deps.sh installs for a release, and fails unless every
# artifact it can make comes out byte for byte the same (the apt repository, reprepro's
# indices of those .debs, is signed and dated at its publication). What it varies from the
# first build: the user (one of its own), umask 077, one CPU, a locale whose order differs
# from C's, the time zone, HOME, no git and no SOURCE_DATE_EPOCH, a folder whose path holds a
# space, another kernel version as uname tells it, and address randomization off.
#
#   scripts/check-rebuild.sh DIR
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
set -euo pipefail
# shellcheck source=scripts/work.sh
source "$(dirname "$0")/work.sh"
dist=  # set by folder_argument
folder_argument dist "$@"
cd "$(dirname "$0")/.."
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
    TZ=Pacific/Kiritimati taskset -c 0 setarch "$(uname -m)" --uname-2.6 -R \
    bash -c "umask 077 && scripts/release.sh" >/srv/out/release.log 2>&1 ||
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
    "system: its own user and HOME, umask 077, one CPU, another locale and time zone, a path" \
    "with a space, no git, another kernel version, no address randomization"
}

version=$(sed -n 's/^tribonacci-\([0-9][^-]*\)\.tar\.gz$/\1/p' <(ls "$dist"))
[ -n "$version" ] || die "no source tarball tribonacci-<version>.tar.gz in $dist"
work=$(mktemp -d "${TMPDIR:-/tmp}/tribonacci-rebuild.XXXXXX")
trap 'end_work "$work" $? rebuild' EXIT
ends_with_signals
tools_tmpdir "$work"
rebuilt_elsewhere "$dist/tribonacci-$version.tar.gz"
