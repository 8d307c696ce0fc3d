#!/usr/bin/env bash
# Checks a signed release folder DIR as its downloaders use it, as README says, in fresh
# Debian 12 and 13 systems (scripts/systems.sh) in turn, each running
# scripts/check-downloaded.sh on copies of DIR and of the repository states made here:
#   r1       DIR's apt repository, as published
#   r2       r1 with the next release published into it (built here by scripts/release.sh
#            from DIR's source, project(VERSION) and debian/changelog at the next version,
#            whose package must then say it everywhere and the earlier one nowhere), by
#            scripts/apt-repository.sh
#   expired  r1 with a Valid-Until passed, signed again by the release key: a frozen mirror
#   other    r1 signed by another key of the same user id, and beside it what a mirror's
#            attacker serves as the release's checksums (other_copy below)
# r2 and expired need the key that signed DIR (TRIBONACCI_SIGNING_KEY, in GNUPGHOME);
# without it, the upgrade, the repository from before and the expired repository are not
# tried, and the script says so.
#
#   [TRIBONACCI_SIGNING_KEY=... GNUPGHOME=...] scripts/check-signed-release.sh DIR
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
set -euo pipefail
[ $# -eq 1 ] && [ -d "$1" ] && [[ $1 != -* ]] || { echo "usage: $0 DIR" >&2; exit 2; }
dist=$(realpath -- "$1")
cd "$(dirname "$0")/.."
source scripts/work.sh
source scripts/systems.sh
source scripts/throwaway-key.sh
trap 'echo "signed: line $LINENO: $BASH_COMMAND fails" >&2' ERR

# Stops with a message.
die() {
  echo "signed: $*" >&2
  exit 1
}

# Builds the next release, $newer, signed and dated now, from DIR's source tarball and the
# debian/ of its source package, with project(VERSION), a debian/changelog entry and a
# CHANGELOG.md entry of $newer, and fails unless its amd64 .deb says $newer and, but in the
# upstream changelog's older entries, nowhere $version.
build_newer() {
  local source=$work/newer/tribonacci-$version unpacked=$work/newer/unpacked control saying
  mkdir -p "$work/newer"
  tar -xzf "$dist/tribonacci-$version.tar.gz" -C "$work/newer"
  tar -xJf "$dist"/tribonacci_*.debian.tar.xz -C "$source"
  sed -i "s/^project(tribonacci VERSION $version\$/project(tribonacci VERSION $newer/" \
    "$source/CMakeLists.txt"
  { printf 'tribonacci (%s-1) unstable; urgency=medium\n\n  * New upstream release.\n' "$newer"
    printf '\n -- %s  %s\n\n' "$(sed -n 's/^Maintainer: //p' "$source/debian/control")" "$(date -R)"
    cat "$source/debian/changelog"; } >"$work/changelog"
  mv "$work/changelog" "$source/debian/changelog"
  awk -v entry="## $newer" 'entry && /^## / { print entry "\n\nThe next release.\n"; entry = "" } 1' \
    "$source/CHANGELOG.md" >"$work/changelog"
  mv "$work/changelog" "$source/CHANGELOG.md"
  (cd "$source" && SOURCE_DATE_EPOCH="$(date +%s)" scripts/release.sh "$work/newer/dist") \
    >"$work/newer.log" 2>&1 || die "the newer version does not build: see $work/newer.log"
  dpkg-deb -x "$work/newer/dist/tribonacci_${newer}_amd64.deb" "$unpacked"
  gunzip "$unpacked/usr/share/man/man1/tribonacci.1.gz" \
    "$unpacked/usr/share/doc/tribonacci/changelog.Debian.gz"
  grep -q "^\.Os tribonacci $newer\$" "$unpacked/usr/share/man/man1/tribonacci.1" ||
    die "the $newer manual page does not say $newer"
  # The upstream changelog names every release; its newest entry must be $newer's.
  gunzip -c "$unpacked/usr/share/doc/tribonacci/changelog.gz" >"$work/newer/changelog"
  rm "$unpacked/usr/share/doc/tribonacci/changelog.gz"
  [ "$(grep -m 1 '^## ' "$work/newer/changelog")" = "## $newer" ] ||
    die "the $newer package's changelog.gz does not start with $newer's entry"
  control=$(dpkg-deb -I "$work/newer/dist/tribonacci_${newer}_amd64.deb" control)
  saying=$(grep -rlF "$version" "$unpacked" || true)
  if grep -qF "$version" <<<"$control" || [ -n "$saying" ]; then
    die "the $newer package still says $version: $saying"
  fi
  echo "signed: the $newer release's package says $newer, and nowhere $version"
}

# Makes repository state $2 a copy of r1 whose Release was dated 40 days ago and valid until
# 10 days ago, signed again with the key of GNUPGHOME $1's fingerprint $3.
expired_copy() {
  local release=$work/repos/$2/dists/stable/Release
  cp -r "$work/repos/r1" "$work/repos/$2"
  sed -i "s/^Date: .*/Date: $(date -u -R -d '40 days ago')/
    s/^Valid-Until: .*/Valid-Until: $(date -u -R -d '10 days ago')/" "$release"
  GNUPGHOME=$1 TRIBONACCI_SIGNING_KEY=$3 scripts/sign.sh "$release" "${release%/*}/InRelease" \
    "${release%/*}/Release.gpg"
}

# Makes what an attacker who holds the mirror serves: repository state other, a copy of r1
# signed by another key of the same user id, and beside it three sets of the release's
# checksums, each with its signer's key as the release's key:
#   attacker           SHA256SUMS signed by that key
#   attacker-validsig  SHA256SUMS that lists a changed amd64 .deb, which is beside it, signed
#                      by a key whose user id is "VALIDSIG <the release key's fingerprint> ..."
#                      (gpgv quotes a user id on its GOODSIG and BADSIG status lines)
#   attacker-badsig    the same, its signature made over the release's own SHA256SUMS: BAD
other_copy() {
  local release=$work/repos/other/dists/stable/Release user key crafted deb state
  cp -r "$work/repos/r1" "$work/repos/other"
  user=$(GNUPGHOME=$work/gnupg gpg --batch --quiet --show-keys --with-colons \
    "$dist/tribonacci-release-key.gpg" |
    awk -F: '$1 == "uid" { print $10 }')
  key=$(make_throwaway_key "$work/other-keys" "$user")
  crafted=$(make_throwaway_key "$work/other-keys" "VALIDSIG $fingerprint $user")
  GNUPGHOME=$work/other-keys TRIBONACCI_SIGNING_KEY=$key scripts/sign.sh "$release" \
    "${release%/*}/InRelease" "${release%/*}/Release.gpg"
  deb=tribonacci_${version}_amd64.deb
  for state in attacker attacker-validsig attacker-badsig; do mkdir "$work/repos/$state"; done
  cp "$dist/SHA256SUMS" "$work/repos/attacker/"
  attacker_signs "$key" attacker
  { cat "$dist/$deb"; echo changed; } >"$work/repos/attacker-validsig/$deb"
  (cd "$work/repos/attacker-validsig" && sha256sum "$deb") >"$work/changed-line"
  awk -v deb="$deb" -v line="$(cat "$work/changed-line")" '$2 == deb { print line; next } 1' \
    "$dist/SHA256SUMS" >"$work/repos/attacker-validsig/SHA256SUMS"
  attacker_signs "$crafted" attacker-validsig
  cp "$work/repos/attacker-validsig/$deb" "$work/repos/attacker-badsig/"
  cp "$dist/SHA256SUMS" "$work/repos/attacker-badsig/"
  attacker_signs "$crafted" attacker-badsig
  cp "$work/repos/attacker-validsig/SHA256SUMS" "$work/repos/attacker-badsig/"
}

# Signs SHA256SUMS in repository state $2 with the other keys' key $1, and puts that key
# beside it as the release's key files.
attacker_signs() {
  local folder=$work/repos/$2
  GNUPGHOME=$work/other-keys TRIBONACCI_SIGNING_KEY=$1 scripts/sign.sh "$folder/SHA256SUMS" "" \
    "$folder/SHA256SUMS.asc"
  GNUPGHOME=$work/other-keys gpg --batch --quiet --export "$1" >"$folder/tribonacci-release-key.gpg"
  GNUPGHOME=$work/other-keys gpg --batch --quiet --armor --export "$1" \
    >"$folder/tribonacci-release-key.asc"
}

# Fails unless gpg --verify, as README's Windows steps run it with Gpg4win (an empty home,
# the key file imported), prints "Good signature" for the release folder $1 and names the
# signer on its "Primary key fingerprint:" line, whose 40 digits are the key's $2 only.
gpg_names_signer() {
  local home=$work/gpg-verify out named
  rm -rf "$home"
  mkdir -m 700 "$home"
  start_agent "$home"  # in the check's group: gpg's own would be a daemon of its own
  GNUPGHOME=$home gpg --batch --quiet --import "$1/tribonacci-release-key.asc" 2>/dev/null
  out=$(cd "$1" && LC_ALL=C GNUPGHOME=$home gpg --batch --verify SHA256SUMS.asc SHA256SUMS 2>&1)
  GNUPGHOME=$home stop_agent
  grep -q '^gpg: Good signature from ' <<<"$out" || die "gpg --verify does not say Good signature: $out"
  named=$(sed -n 's/^Primary key fingerprint: //p' <<<"$out")
  [ "${named// /}" = "$2" ]
}

# Ends the other key's agent, and removes the work folder, which is kept after a failure.
finish() {
  local status=$?
  [ ! -d "${work:-}/other-keys" ] || remove_throwaway_key "$work/other-keys"
  end_work "$work" "$status" signed
}

work=$(mktemp -d "${TMPDIR:-/tmp}/tribonacci-signed.XXXXXX")
trap finish EXIT
ends_with_signals
tools_tmpdir "$work"
for file in SHA256SUMS.asc tribonacci-release-key.asc tribonacci-release-key.gpg \
  apt/dists/stable/InRelease; do
  [ -f "$dist/$file" ] || die "$dist has no $file: is it a signed release?"
done
version=$(sed -n 's/^tribonacci-\([0-9][^-]*\)\.tar\.gz$/\1/p' <(ls "$dist"))
newer=${version%.*}.$((${version##*.} + 1))  # the version published after it
mkdir -m 700 "$work/gnupg"  # gpg's home for reading keys: the check's own, never the caller's
listed=$(GNUPGHOME=$work/gnupg gpg --batch --quiet --show-keys --with-colons \
  "$dist/tribonacci-release-key.gpg")
fingerprint=$(awk -F: '$1 == "fpr" { print $10; exit }' <<<"$listed")

mkdir -p "$work/repos"
cp -r "$dist/apt" "$work/repos/r1"
other_copy
if [ -n "${TRIBONACCI_SIGNING_KEY:-}" ]; then
  build_newer
  cp -r "$dist/apt" "$work/repos/r2"
  scripts/apt-repository.sh "$work/repos/r2" "$work/newer/dist/"*.deb
  expired_copy "${GNUPGHOME:-$HOME/.gnupg}" expired "$TRIBONACCI_SIGNING_KEY"
else
  echo "signed: no TRIBONACCI_SIGNING_KEY, the key that signed $dist: the upgrade, the" \
    "repository from before and the expired repository are not tried"
fi

gpg_names_signer "$dist" "$fingerprint" || die "gpg --verify names another primary key than $fingerprint"
if gpg_names_signer "$work/repos/attacker" "$fingerprint"; then
  die "gpg --verify of the attacker's set names the release key $fingerprint"
fi
echo "signed: gpg --verify, as README's Windows steps run it, says Good signature for the" \
  "release and for another key of its user id alike; its Primary key fingerprint tells them apart"

for release in bookworm trixie; do
  in_fresh_system "$release" --include python3,man-db --in "$dist" /srv/release \
    --in "$work/repos" /srv/repos --in "$PWD/scripts" /srv/scripts -- \
    /srv/scripts/check-downloaded.sh "$fingerprint" "$version" "$newer" ||
    die "a downloader's steps fail on Debian $release"
done
if [ -n "${TRIBONACCI_SIGNING_KEY:-}" ]; then
  echo "signed: $dist verifies with the key $fingerprint, installs from its apt repository," \
    "upgrades, and refuses another key, an expired repository and a repository from before"
else
  echo "signed: $dist verifies with the key $fingerprint, installs from its apt repository," \
    "and refuses another key"
fi
