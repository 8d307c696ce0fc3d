#!/usr/bin/env bash
# A rebuilder: builds the release in folder RELEASE again from its own source tarball, once,
# by another builder in a fresh Debian system of this machine's release (scripts/systems.sh),
# with what the source's own scripts/install-deps.sh installs for a release, and fails unless
# every artifact it can make comes out byte for byte the same, naming those that differ (the
# apt repository, reprepro's indices of those .debs, is signed and dated at its
# publication). What it varies from the first build: the user (one of its own), umask 077,
# one CPU, a locale whose order differs from C's, the time zone, HOME, no git and no
# SOURCE_DATE_EPOCH, a folder whose path holds a space, another kernel version as uname tells
# it, and address randomization off.
#
# With OUT, the rebuild is then recorded by in-toto-run (in-toto 1.3.1, in a fresh Debian 12
# system: Debian 13 has no in-toto) as step "rebuild", the source tarball its material and
# each rebuilt .deb a product (and the keyring package as published, which no rebuild makes),
# signed by the rebuilder's OpenPGP key TRIBONACCI_REBUILDER_KEY (a full fingerprint;
# GNUPGHOME holds its secret key, usable without a passphrase: it is exported into that
# throwaway system for the signature), and written where apt-transport-in-toto looks:
# OUT/sources/<package>/<version>/metadata, for tribonacci and tribonacci-archive-keyring.
# Publish OUT. RELEASE's files must match its SHA256SUMS.
#
#   scripts/rebuilder.sh RELEASE [OUT]
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
set -euo pipefail
# shellcheck source=scripts/work.sh
source "$(dirname "$0")/work.sh"
[ $# -eq 1 ] || [ $# -eq 2 ] || { echo "usage: $0 RELEASE [OUT]" >&2; exit 2; }
dist=  # set by folder_argument
folder_argument dist "$1"
out=
if [ $# -eq 2 ]; then
  absolute out "$2" -m
  [[ ${TRIBONACCI_REBUILDER_KEY:-} =~ ^[0-9A-Fa-f]{40}$ ]] ||
    { echo "$0: TRIBONACCI_REBUILDER_KEY is the rebuilder key's full fingerprint" >&2; exit 2; }
fi
cd "$(dirname "$0")/.."
source scripts/systems.sh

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
  cp dist/SHA256SUMS /srv/out/
  mkdir /srv/out/debs
  cp dist/tribonacci_*.deb /srv/out/debs/'

# The lines of SHA256SUMS $1 but those of what a rebuild from the source tarball cannot make:
# the tarball itself, Debian's source package (of debian/, which the tarball leaves out), and
# the keyring package, the in-toto layout and the rebuilders' keys (of the release's keys,
# which no rebuild holds).
rebuilt_sums() {
  grep -Ev " (tribonacci-$version\.tar\.gz|tribonacci_[^ ]*\.(dsc|orig\.tar\.gz|debian\.tar\.xz)|tribonacci-archive-keyring_[^ ]*\.deb|tribonacci\.layout|tribonacci-rebuilders\.pgp)$" "$1"
}

# Builds the release from source tarball $1 as another builder in a fresh system, and fails
# unless its SHA256SUMS is DIR's, but for the source tarball and the source package.
rebuilt_elsewhere() {
  mkdir "$work/in" "$work/out"
  cp "$1" "$work/in/"
  # No rebuild is ever signed.
  (unset TRIBONACCI_SIGNING_KEY GNUPGHOME &&
    in_fresh_system "$(. /etc/os-release && echo "$VERSION_CODENAME")" --include passwd,locales \
      --in "$work/in" /srv/in --out /srv/out "$work/out" -- \
      bash -c "mkdir /srv/out && $builder" _ "/srv/in/${1##*/}") >"$work/elsewhere.log" 2>&1 ||
    die "the release from $1 fails in a fresh system: see $work/elsewhere.log"
  differ=$(diff <(rebuilt_sums "$dist/SHA256SUMS") "$work/out/SHA256SUMS" |
    sed -n 's/^[<>] [0-9a-f]*  //p' | sort -u | paste -sd ' ') || true
  [ -z "$differ" ] ||
    die "the release built from $1 by another builder differs from $dist in: $differ"
  echo "rebuild: every artifact again from the source tarball, by another builder in a fresh" \
    "system: its own user and HOME, umask 077, one CPU, another locale and time zone, a path" \
    "with a space, no git, another kernel version, no address randomization"
}

# Records the rebuild of source tarball $1 with in-toto-run, signed by the rebuilder's key,
# and puts the link in OUT, renamed into place when whole.
recorded() {
  local record=$work/record package folder
  mkdir "$record"
  cp "$1" "$record/"
  cp -r "$work/out/debs" "$record/debs"
  # The keyring package as published beside them: no rebuild makes it (it holds the release's
  # keys), but apt-transport-in-toto checks every .deb it fetches, and new keys and layouts
  # must reach users through it.
  cp "$dist"/tribonacci-archive-keyring_*.deb "$record/debs/" 2>/dev/null || true
  in_toto "$record" "$TRIBONACCI_REBUILDER_KEY" -- in-toto-run --step-name rebuild --no-command \
    --materials "${1##*/}" --products debs --lstrip-paths debs/ --gpg "$TRIBONACCI_REBUILDER_KEY" \
    >"$work/record.log" 2>&1 || die "in-toto-run could not record the rebuild: see $work/record.log"
  # Where the transport asks for it: under each package's name.
  for package in $(cd "$record/debs" && ls | sed 's/_.*//' | sort -u); do
    folder=$out/sources/$package/$version
    mkdir -p "$folder"
    cp "$record"/rebuild.*.link "$folder/.metadata.new"
    mv -f "$folder/.metadata.new" "$folder/metadata"
    echo "rebuild: recorded by in-toto-run, signed by $TRIBONACCI_REBUILDER_KEY, in $folder/metadata"
  done
}

version=$(sed -n 's/^tribonacci-\([0-9][^-]*\)\.tar\.gz$/\1/p' <(ls "$dist"))
[ -n "$version" ] || die "no source tarball tribonacci-<version>.tar.gz in $dist"
(cd "$dist" && sha256sum --quiet -c SHA256SUMS) || die "$dist's files do not match its SHA256SUMS"
if [ -n "$out" ]; then
  gpg --batch --quiet --list-secret-keys "$TRIBONACCI_REBUILDER_KEY!" >/dev/null 2>&1 ||
    die "GNUPGHOME holds no secret key $TRIBONACCI_REBUILDER_KEY"
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/tribonacci-rebuild.XXXXXX")
trap 'end_work "$work" $? rebuild' EXIT
ends_with_signals
tools_tmpdir "$work"
rebuilt_elsewhere "$dist/tribonacci-$version.tar.gz"
[ -z "$out" ] || recorded "$dist/tribonacci-$version.tar.gz"
