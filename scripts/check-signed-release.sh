#!/usr/bin/env bash
# Checks a signed release folder DIR as its downloaders use it, in fresh Debian 12 and 13
# systems (scripts/systems.sh) side by side, each running scripts/check-downloaded.sh
# on copies of DIR and of the repository states made here:
#   r1     DIR's apt repository, as published
#   r2     r1 with the next version published into it (built here by scripts/release.sh from
#          DIR's source, with project(VERSION) and debian/changelog at that version, which must
#          then say it everywhere and the earlier one nowhere), by scripts/apt-repository.sh
#   other  r1 signed by another key
# The next version needs the key that signed DIR (TRIBONACCI_SIGNING_KEY, in GNUPGHOME);
# without it, the upgrade is not tried, and the script says so.
#
#   [TRIBONACCI_SIGNING_KEY=... GNUPGHOME=...] scripts/check-signed-release.sh DIR
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
set -euo pipefail
[ $# -eq 1 ] && [ -d "$1" ] && [[ $1 != -* ]] || { echo "usage: $0 DIR" >&2; exit 2; }
dist=$(realpath -- "$1")
cd "$(dirname "$0")/.."
source scripts/beside.sh
source scripts/systems.sh
source scripts/throwaway-key.sh
trap 'echo "signed: line $LINENO: $BASH_COMMAND fails" >&2' ERR

# Stops with a message.
die() {
  echo "signed: $*" >&2
  exit 1
}

# Builds the release of version $newer, unsigned and dated now, from DIR's source tarball and
# the debian/ of its source package, with project(VERSION) and a debian/changelog entry of
# $newer, and fails unless its amd64 .deb says $newer and nowhere $version.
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
  (cd "$source" && env -u TRIBONACCI_SIGNING_KEY SOURCE_DATE_EPOCH="$(date +%s)" \
    scripts/release.sh "$work/newer/dist") >"$work/newer.log" 2>&1 ||
    die "the newer version does not build: see $work/newer.log"
  dpkg-deb -x "$work/newer/dist/tribonacci_${newer}_amd64.deb" "$unpacked"
  gunzip "$unpacked/usr/share/man/man1/tribonacci.1.gz" "$unpacked/usr/share/doc/tribonacci/changelog.gz"
  grep -q "^\.Os tribonacci $newer\$" "$unpacked/usr/share/man/man1/tribonacci.1" ||
    die "the $newer manual page does not say $newer"
  control=$(dpkg-deb -I "$work/newer/dist/tribonacci_${newer}_amd64.deb" control)
  saying=$(grep -rlF "$version" "$unpacked" || true)
  if grep -qF "$version" <<<"$control" || [ -n "$saying" ]; then
    die "the $newer package still says $version: $saying"
  fi
  echo "signed: the $newer release's package says $newer, and nowhere $version"
}

# Ends the other key's agent, and removes the work folder, which is kept after a failure.
finish() {
  local status=$?
  [ -z "${other_keys:-}" ] || remove_throwaway_key "$other_keys"
  if [ "$status" -eq 0 ]; then rm -rf "$work"; else echo "signed: logs in $work" >&2; fi
}

work=$(mktemp -d "${TMPDIR:-/tmp}/tribonacci-signed.XXXXXX")
trap finish EXIT
end_with_signals
for file in SHA256SUMS.asc tribonacci-release-key.asc tribonacci-release-key.gpg apt/InRelease; do
  [ -f "$dist/$file" ] || die "$dist has no $file: is it a signed release?"
done
version=$(sed -n 's/^tribonacci-\([0-9][^-]*\)\.tar\.gz$/\1/p' <(ls "$dist"))
newer=${version%.*}.$((${version##*.} + 1))  # the version published after it

mkdir -p "$work/repos"
cp -r "$dist/apt" "$work/repos/r1"
cp -r "$dist/apt" "$work/repos/other"
other_keys=$work/other-keys
make_throwaway_key "$other_keys" 'another key <other@invalid>' >/dev/null
(cd "$work/repos/other" && GNUPGHOME=$other_keys gpg --batch --yes --clearsign \
  --output InRelease Release && GNUPGHOME=$other_keys gpg --batch --yes --armor \
  --detach-sign --output Release.gpg Release) 2>/dev/null
if [ -n "${TRIBONACCI_SIGNING_KEY:-}" ]; then
  build_newer
  cp -r "$dist/apt" "$work/repos/r2"
  SOURCE_DATE_EPOCH=$(date +%s) scripts/apt-repository.sh "$work/repos/r2" \
    "$work/newer/dist/tribonacci_${newer}_amd64.deb" >/dev/null
else
  echo "signed: no TRIBONACCI_SIGNING_KEY, the key that signed $dist: the upgrade is not tried"
fi

logs=$work
for release in bookworm trixie; do
  beside "downloader-$release" in_fresh_system "$release" --include ca-certificates,man-db,python3 \
    --in "$dist" /srv/release --in "$work/repos" /srv/repos --in "$PWD/scripts" /srv/scripts -- \
    /srv/scripts/check-downloaded.sh "$version" "$newer"
done
collect || die "a downloader's steps fail"
echo "signed: $dist verifies, installs from its apt repository, upgrades, and refuses another key"
