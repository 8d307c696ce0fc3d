#!/usr/bin/env bash
# Publishes .debs into a flat apt repository, by apt-ftparchive (apt-utils): copies them into
# REPO (made if new), then writes its indices from every .deb it holds, earlier releases' too,
# so that apt upgrade takes a user from one version to the next: Packages and Packages.gz in
# name order, and Release, dated SOURCE_DATE_EPOCH, so that all of them rebuild byte for byte.
# With TRIBONACCI_SIGNING_KEY (a key's fingerprint, in the caller's GNUPGHOME) it signs
# Release, as InRelease and Release.gpg; without, it signs nothing and says so. A .deb once
# published never changes: one of the same name but other bytes is refused.
#
#   SOURCE_DATE_EPOCH=... [TRIBONACCI_SIGNING_KEY=...] scripts/apt-repository.sh REPO DEB...
#
# Users add it as a deb822 source (README.md): Types: deb, URIs: <where REPO is served>,
# Suites: ./, Signed-By: <the key>.
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
set -euo pipefail
export LC_ALL=C

# Stops with a message.
die() {
  echo "apt-repository: $*" >&2
  exit 1
}

[ $# -ge 2 ] || { echo "usage: $0 REPO DEB..." >&2; exit 2; }
[[ ${SOURCE_DATE_EPOCH:-} =~ ^[0-9]+$ ]] || die "SOURCE_DATE_EPOCH names no time for Release's date"
repo=$1
shift
if [ -e "$repo" ]; then
  [ -d "$repo" ] && [ ! -L "$repo" ] || die "$repo is not a folder"
  while IFS= read -r -d '' entry; do
    case "${entry##*/}" in
      Packages | Packages.gz | Release | InRelease | Release.gpg | Release.new | *.deb) ;;
      *) die "refusing to publish into $repo: it holds ${entry##*/}, which no repository of" \
        "this script's does; name a new folder, or a repository this script made" ;;
    esac
  done < <(find "$repo" -mindepth 1 -maxdepth 1 -print0)
fi
mkdir -p "$repo"
for deb in "$@"; do
  published=$repo/${deb##*/}
  [ ! -e "$published" ] || cmp -s "$deb" "$published" ||
    die "$published is published already, with other bytes: a published .deb never changes"
  cp "$deb" "$published"
done

cd "$repo"
rm -f Packages Packages.gz Release InRelease Release.gpg
mapfile -t debs < <(find . -maxdepth 1 -name '*.deb' -printf '%P\n' | sort)
for deb in "${debs[@]}"; do apt-ftparchive packages "$deb"; done >Packages
gzip -9n <Packages >Packages.gz
architectures=$(for deb in "${debs[@]}"; do dpkg-deb -f "$deb" Architecture; done | sort -u | paste -sd " ")
apt-ftparchive -o APT::FTPArchive::Release::Origin=tribonacci \
  -o APT::FTPArchive::Release::Label=tribonacci \
  -o APT::FTPArchive::Release::Architectures="$architectures" \
  -o APT::FTPArchive::Release::Date="$(date -u -R -d "@$SOURCE_DATE_EPOCH")" \
  release . >Release.new
mv Release.new Release
if [ -z "${TRIBONACCI_SIGNING_KEY:-}" ]; then
  echo "apt-repository: $repo is not signed: TRIBONACCI_SIGNING_KEY names no key"
  exit 0
fi
gpg --batch --yes --local-user "$TRIBONACCI_SIGNING_KEY" --clearsign --output InRelease Release
gpg --batch --yes --local-user "$TRIBONACCI_SIGNING_KEY" --armor --detach-sign \
  --output Release.gpg Release
echo "apt-repository: $repo holds ${#debs[@]} packages, signed by $TRIBONACCI_SIGNING_KEY"
