#!/usr/bin/env bash
# Checks a signed release folder DIR as its downloaders use it, in fresh Debian 12 and 13
# systems side by side (scripts/check-downloaded.sh in each): the signature of SHA256SUMS
# verified by the release's key (gpgv on 12, sqv on 13), a changed SHA256SUMS refused; the
# apt repository DIR/apt, served over HTTP on 127.0.0.1, installed from with Signed-By;
# a newer version published into it (built here, in a scratch copy of the source, and
# published by scripts/apt-repository.sh) brought by apt-get upgrade; and a copy signed by
# another key refused. Needs root, and the key that signed DIR: TRIBONACCI_SIGNING_KEY, in
# GNUPGHOME, to publish the newer version.
#
#   TRIBONACCI_SIGNING_KEY=... GNUPGHOME=... scripts/check-signed-release.sh DIR
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
set -euo pipefail
[ $# -eq 1 ] && [ -d "$1" ] || { echo "usage: $0 DIR" >&2; exit 2; }
dist=$(realpath -- "$1")
cd "$(dirname "$0")/.."
source scripts/background.sh
source scripts/throwaway-key.sh
trap 'echo "signed: line $LINENO: $BASH_COMMAND fails" >&2' ERR

# Stops with a message.
die() {
  echo "signed: $*" >&2
  exit 1
}

# Builds the release of version $newer from the release's source, in a scratch copy whose
# project(VERSION) says $newer, dated now, unsigned.
build_newer() {
  local source=$work/newer/tribonacci-$version
  mkdir -p "$work/newer"
  tar -xzf "$dist/tribonacci-$version.tar.gz" -C "$work/newer"
  sed -i "s/^project(tribonacci VERSION $version\$/project(tribonacci VERSION $newer/" \
    "$source/CMakeLists.txt"
  (cd "$source" && env -u TRIBONACCI_SIGNING_KEY SOURCE_DATE_EPOCH="$(date +%s)" \
    scripts/release.sh "$work/newer/dist") >"$work/newer.log" 2>&1 ||
    die "the newer version does not build: see $work/newer.log"
}

# Ends the server and the systems, and removes the work folder (kept after a failure).
finish() {
  local status=$?
  end_background
  if [ -n "${server:-}" ]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  [ -z "${other_keys:-}" ] || remove_throwaway_key "$other_keys"
  if [ "$status" -eq 0 ]; then rm -rf "$work"; else echo "signed: logs in $work" >&2; fi
  exit "$status"
}

[ -n "${TRIBONACCI_SIGNING_KEY:-}" ] || die "TRIBONACCI_SIGNING_KEY names no key to publish with"
for file in SHA256SUMS.asc tribonacci-release-key.asc tribonacci-release-key.gpg apt/InRelease; do
  [ -f "$dist/$file" ] || die "$dist has no $file: is it a signed release?"
done
version=$(sed -n 's/^tribonacci-\([0-9][^-]*\)\.tar\.gz$/\1/p' <(ls "$dist"))
newer=${version%.*}.$((${version##*.} + 1))  # the version published after it
work=$(mktemp -d /tmp/tribonacci-signed.XXXXXX)
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# The repository as published, and a copy signed by another key, served on 127.0.0.1.
mkdir -p "$work/served" "$work/talk"
cp -r "$dist/apt" "$work/served/apt"
cp -r "$dist/apt" "$work/served/other"
other_keys=$work/other-keys
make_throwaway_key "$other_keys" 'another key <other@invalid>' >/dev/null
(cd "$work/served/other" && GNUPGHOME=$other_keys gpg --batch --yes --clearsign \
  --output InRelease Release && GNUPGHOME=$other_keys gpg --batch --yes --armor \
  --detach-sign --output Release.gpg Release) 2>/dev/null
python3 -u -m http.server --bind 127.0.0.1 0 --directory "$work/served" >"$work/server.log" 2>&1 &
server=$!
for tries in $(seq 100); do
  port=$(sed -n 's/^Serving HTTP on .* port \([0-9]*\) .*/\1/p' "$work/server.log")
  [ -z "$port" ] || break
  sleep 0.1
done
[ -n "$port" ] || die "the HTTP server did not start: $(cat "$work/server.log")"

# Fresh Debian 12 and 13 systems install it, while the newer version builds.
for release in bookworm trixie; do
  in_background "$release" scripts/fresh-system.sh --ro "$dist:/release" \
    --ro "$PWD/scripts:/scripts" --rw "$work/talk:/talk" "$release" "$work/system-$release" \
    /scripts/check-downloaded.sh "http://127.0.0.1:$port/apt/" "http://127.0.0.1:$port/other/" \
    "$version" "$newer"
done
build_newer
for tries in $(seq 900); do
  [ ! -e "$work/talk/bookworm.installed" ] || [ ! -e "$work/talk/trixie.installed" ] || break
  kill -0 "${background[bookworm]}" 2>/dev/null && kill -0 "${background[trixie]}" 2>/dev/null ||
    break
  sleep 1
done
if [ ! -e "$work/talk/bookworm.installed" ] || [ ! -e "$work/talk/trixie.installed" ]; then
  end_background
  cat "$work/bookworm.log" "$work/trixie.log"
  die "tribonacci $version did not install in both systems"
fi
SOURCE_DATE_EPOCH=$(date +%s) scripts/apt-repository.sh "$work/served/apt" \
  "$work/newer/dist/tribonacci_${newer}_amd64.deb"
touch "$work/talk/published"
wait_for_background
[ ${#background_failed[@]} -eq 0 ] || die "a downloader's steps fail on ${background_failed[*]}"
echo "signed: $dist verifies, installs from its apt repository, upgrades, and refuses another key"
