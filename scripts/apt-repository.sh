#!/usr/bin/env bash
# Publishes .debs into the apt repository REPO with reprepro, Debian's repository tool, and
# signs it: one suite, dists/stable/ (Suite and Codename stable, component main, the release's
# architectures), its packages in pool/, and reprepro's own state in conf/ and db/ beside
# them. REPO is made when new; an existing one must be a repository this script made.
#   - A package, version and architecture once published is never replaced: reprepro refuses
#     other bytes for one, whatever the file's name (and the repository stays as it was); the
#     same bytes again change nothing. A newer version takes an older one's place in the
#     suite (reprepro keeps one version of a package there).
#   - Release is dated at its publication, and valid for 30 days (Valid-Until): a mirror that
#     stops following the repository is refused by apt after that. Run this script without
#     a DEB to sign the repository again, with a new date, before then.
#   - The signatures (InRelease, Release.gpg) are scripts/sign.sh's: the key of the
#     fingerprint TRIBONACCI_SIGNING_KEY, in the caller's GNUPGHOME, over SHA-512, verified.
#   - The new state is made in a copy beside REPO and put in REPO's place only when it is
#     whole, signed and verified, and dated after the one it replaces, and its users' apt
#     takes the signature: by a valid key of the newest keyring package REPO serves (so that
#     a rotation finishes once that holds the next key), or, where it serves none, by the key
#     that signed it so far. A failed, unsigned or interrupted publication leaves REPO as it
#     was. No key, no publication.
#
#   TRIBONACCI_SIGNING_KEY=FPR scripts/apt-repository.sh REPO [DEB...]
#
# conf/distributions names the hook as ./sign.sh, found from this script's folder, where the
# script runs reprepro: reprepro run by hand on REPO must run there too.
#
# Users add it as a deb822 source (README.md): Types: deb, URIs: <where REPO is served>,
# Suites: stable, Components: main, Signed-By: the keyring of tribonacci-archive-keyring.
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
set -euo pipefail
export LC_ALL=C
scripts=$(cd "$(dirname "$0")" && pwd)
source "$scripts/targets.sh"
source "$scripts/work.sh"

# Stops with a message.
die() {
  echo "apt-repository: $*" >&2
  exit 1
}

# Prints the time, in seconds, that field $2 of the Release file $1 gives.
release_time() {
  date -u -d "$(sed -n "s/^$2: //p" "$1")" +%s
}

# Fails unless folder $1, which exists, is a repository of this script's: reprepro's conf/ and
# db/, and dists/ and pool/ of the suite stable of tribonacci's.
is_repository() {
  local entry
  [ -d "$1" ] && [ ! -L "$1" ] || die "$1 is not a folder"
  [ -n "$(ls -A "$1")" ] || return 0
  while IFS= read -r -d '' entry; do
    case "${entry##*/}" in
      conf | db | dists | pool) ;;
      *) die "refusing to publish into $1: it holds ${entry##*/}, which no repository of this" \
        "script's does; name a new folder, or a repository this script made" ;;
    esac
  done < <(find "$1" -mindepth 1 -maxdepth 1 -print0)
  grep -qx 'Origin: tribonacci' "$1/dists/stable/Release" 2>/dev/null ||
    die "refusing to publish into $1: it has no dists/stable/Release of tribonacci's"
}

# Writes reprepro's conf/distributions into repository $1: the one suite, and the hook that
# signs it.
configure() {
  mkdir -p "$1/conf"
  cat >"$1/conf/distributions" <<CONF
Origin: tribonacci
Label: tribonacci
Suite: stable
Codename: stable
Architectures: $(targets_shipping deb | paste -sd ' ')
Components: main
Description: tribonacci's release packages and its archive keyring
ValidFor: 30d
SignWith: ! ./sign.sh
CONF
}

# Runs reprepro on repository $1 with the arguments after it, in this script's folder, where
# conf/distributions finds the hook that signs (a path with a space in it would not do there).
repository_tool() {
  local base=$1
  shift
  (cd "$scripts" && reprepro --basedir "$base" "$@")
}

# Fails unless the users of repository $1 take the new signature, as their apt checks it: a
# good one by a key of the keyring package that $1 serves (its newest), neither revoked nor
# expired; or, where $1 serves none, by the key that signed $1 so far.
users_take_key() {
  local keyring status
  keyring=$(find "$1/pool" -name 'tribonacci-archive-keyring_*_all.deb' -printf '%f\t%p\n' |
    sort -V | awk -F '\t' 'END { print $2 }')
  if [ -n "$keyring" ]; then
    dpkg-deb -x "$keyring" "$new.keyring"
    status=$(gpgv --status-fd 1 --keyring \
      "$new.keyring/usr/share/keyrings/tribonacci-archive-keyring.gpg" \
      "$new/dists/stable/InRelease" 2>/dev/null) || return 1
    grep -q '^\[GNUPG:\] GOODSIG ' <<<"$status"
    return
  fi
  gpg --batch --quiet --export --export-options export-minimal "${key// /}!" >"$new.key"
  gpgv --keyring "$new.key" "$1/dists/stable/InRelease" >/dev/null 2>&1
}

# Fails unless repository $1's suite holds the package of .deb $2, its version, on each
# architecture it is for (every one of the suite's when it is for all).
taken() {
  local package version arch arches listed
  read -r package version arch < <(dpkg-deb --show \
    --showformat='${Package} ${Version} ${Architecture}\n' "$2")
  arches=$arch
  [ "$arch" != all ] || arches=$(targets_shipping deb)
  listed=$(repository_tool "$1" list stable "$package")
  for arch in $arches; do
    [[ $listed$'\n' == *"|$arch: $package $version"$'\n'* ]] || return 1
  done
}

# Ends the gpg agent that the publication started, and removes what a publication that did not
# finish made: its new state, and REPO when it made it.
finish() {
  local status=$?
  end_own_agent
  [ -z "${new:-}" ] || rm -rf "$new" "$new.key" "$new.keyring"
  if [ "$status" -ne 0 ] && $made; then rmdir "$repo" 2>/dev/null || true; fi
}

[ $# -ge 1 ] && [[ $1 != -* ]] ||
  { echo "usage: TRIBONACCI_SIGNING_KEY=FPR $0 REPO [DEB...]" >&2; exit 2; }
repo=  # set by absolute
absolute repo "$1" -m -s
shift
key=${TRIBONACCI_SIGNING_KEY:-}
[[ ${key// /} =~ ^[0-9A-Fa-f]{40}$ ]] ||
  die "no publication without the release key: TRIBONACCI_SIGNING_KEY is no key's 40-hex" \
    "fingerprint"
debs=()
for deb in "$@"; do debs+=("$(realpath -- "$deb")"); done
made=false
if [ -e "$repo" ]; then is_repository "$repo"; else mkdir -p "$repo" && made=true; fi
# Held until the new state is in place: a second publication into REPO is refused meanwhile.
exec {lock}<"$repo"
flock -n "$lock" || die "another publication is writing into $repo"
source "$scripts/signing-agent.sh"
note_agent
new=''  # the exit trap's, never the caller's
trap finish EXIT
ends_with_signals
new=$(mktemp -d "${repo%/*}/.${repo##*/}.new.XXXXXX")
cp -a "$repo/." "$new/"
configure "$new"
for deb in "${debs[@]}"; do
  repository_tool "$new" --export=silent-never includedeb stable "$deb" >/dev/null ||
    die "$deb is refused: $repo is left as it was"
  taken "$new" "$deb" || die "$deb is not taken (is a newer version there?): $repo is left as it was"
done
repository_tool "$new" export stable >/dev/null ||
  die "the indices or their signature fail: $repo is left as it was"
[ "$(release_time "$new/dists/stable/Release" Valid-Until)" -gt "$(date +%s)" ] ||
  die "the new Release is valid until no later than now"
if [ -f "$repo/dists/stable/Release" ]; then
  [ "$(release_time "$new/dists/stable/Release" Date)" -gt \
    "$(release_time "$repo/dists/stable/Release" Date)" ] ||
    die "the new Release is dated no later than the one it replaces: is this machine's clock right?"
  users_take_key "$repo" || die "its users' apt would refuse the signature of ${key// /}:" \
    "neither a key of the keyring package $repo serves, valid, nor the key that signed it"
fi
rm -rf "$new.key" "$new.keyring"
swap_in "$new" "$repo"
listed=$(repository_tool "$repo" list stable)
listed=$(cut -d' ' -f2- <<<"$listed" | sort -u | paste -sd ,)
echo "apt-repository: $repo: dists/stable holds $listed, signed by ${key// /}, valid until" \
  "$(sed -n 's/^Valid-Until: //p' "$repo/dists/stable/Release")"
