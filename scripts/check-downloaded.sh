#!/usr/bin/env bash
# Run as root in a fresh Debian system by scripts/check-signed-release.sh: does what a user of
# this Debian release does with a signed release, as README says. The release is in
# /srv/release, and the repository states in /srv/repos (r1, as published; r2, with NEWER
# published into it, where the caller could make it; other, signed by another key), which it
# serves itself over HTTP on 127.0.0.1, one at a time at the same address, as a mirror would.
#   1. Verifies SHA256SUMS.asc with the release's key, by sqv where the system has it (Debian
#      13) and by gpgv where it has that (Debian 12), then the checksums with sha256sum -c;
#      a SHA256SUMS with one byte changed must fail to verify.
#   2. Adds the repository as a deb822 source with Signed-By, installs tribonacci from it,
#      runs it (VERSION) and renders its manual page without a warning.
#   3. Serves r2 at that address instead: apt-get upgrade brings NEWER.
#   4. Adds the repository signed by another key with the same Signed-By: apt refuses it.
#   5. Removes tribonacci, which leaves no file of it; on Debian 12, installs, runs and removes
#      the i386 .deb by hand, as a user of a 32-bit x86 system would.
#
#   scripts/check-downloaded.sh VERSION NEWER
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
set -euo pipefail
version=$1 newer=$2
release=$(. /etc/os-release && echo "$VERSION_CODENAME")
keyring=/etc/apt/keyrings/tribonacci-release-key.gpg
trap 'echo "downloaded ($release): line $LINENO: $BASH_COMMAND fails" >&2' ERR

# Stops with a message.
die() {
  echo "downloaded ($release): $*" >&2
  exit 1
}

# Fails unless signature $1 of file $2 verifies with the release's key (and $3 is "good"),
# or fails to (and $3 is "bad"), by every verifier this system has; prints their names.
verifies() {
  local tools=() tool status
  if command -v sqv >/dev/null; then tools+=(sqv); fi
  if command -v gpgv >/dev/null; then tools+=(gpgv); fi
  [ ${#tools[@]} -gt 0 ] || die "neither sqv nor gpgv is here"
  for tool in "${tools[@]}"; do
    status=0
    case "$tool" in
      sqv) sqv --keyring /srv/release/tribonacci-release-key.asc "$1" "$2" >/dev/null 2>&1 || status=$? ;;
      gpgv) gpgv --keyring /srv/release/tribonacci-release-key.gpg "$1" "$2" >/dev/null 2>&1 || status=$? ;;
    esac
    if [ "$3" = good ] && [ "$status" -ne 0 ]; then die "$tool does not verify $2"; fi
    if [ "$3" = bad ] && [ "$status" -eq 0 ]; then die "$tool verifies a changed $2"; fi
  done
  echo "${tools[*]}"
}

# Fails unless the installed tribonacci is version $1, answers 41773032 for 42, and its
# manual page renders without a warning.
installed_is() {
  local got shown
  got=$(dpkg-query -W -f '${Version}' tribonacci)
  [ "$got" = "$1" ] || die "tribonacci $got is installed, not $1"
  [ "$(echo 42 | tribonacci)" = 41773032 ] || die "the installed tribonacci does not answer 41773032"
  shown=$(man --warnings tribonacci 2>/tmp/man.err)
  grep -q 'print a term of the tribonacci sequence' <<<"$shown" ||
    die "man tribonacci does not show the manual page"
  [ ! -s /tmp/man.err ] || die "man tribonacci warns: $(cat /tmp/man.err)"
}

# Removes the package tribonacci and fails if a file of it is left.
removed_cleanly() {
  local files file
  files=$(dpkg -L tribonacci)
  dpkg -r tribonacci >/dev/null
  for file in $files; do
    [[ $file != *tribonacci* ]] || [ ! -e "$file" ] || die "$file is left after dpkg -r"
  done
}

# Serves the repository state $1 of /srv/repos at http://127.0.0.1:$port/apt/.
serve() {
  ln -sfn "/srv/repos/$1" /srv/served/apt
}

mkdir -p /srv/served
ln -s /srv/repos/other /srv/served/other
serve r1
python3 -u -m http.server --bind 127.0.0.1 0 --directory /srv/served >/tmp/server.log 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  port=$(sed -n 's/^Serving HTTP on .* port \([0-9]*\) .*/\1/p' /tmp/server.log)
  [ -z "$port" ] || break
  sleep 0.1
done
[ -n "$port" ] || die "the HTTP server did not start: $(cat /tmp/server.log)"
url=http://127.0.0.1:$port/apt/

# 1. The signature and the checksums.
verifiers=$(verifies /srv/release/SHA256SUMS.asc /srv/release/SHA256SUMS good)
(cd /srv/release && sha256sum --quiet -c --ignore-missing SHA256SUMS) || die "SHA256SUMS does not check"
sed '1s/^0/1/; t; 1s/^./0/' /srv/release/SHA256SUMS >/tmp/SHA256SUMS  # its first byte changed
cmp -s /srv/release/SHA256SUMS /tmp/SHA256SUMS && die "SHA256SUMS's first byte did not change"
verifies /srv/release/SHA256SUMS.asc /tmp/SHA256SUMS bad >/dev/null
echo "downloaded ($release): $verifiers verify SHA256SUMS.asc, and refuse SHA256SUMS with a byte changed"

# 2. The repository, signed by the release's key.
install -D -m 644 /srv/release/tribonacci-release-key.gpg "$keyring"
printf 'Types: deb\nURIs: %s\nSuites: ./\nSigned-By: %s\n' "$url" "$keyring" \
  >/etc/apt/sources.list.d/tribonacci.sources
apt-get update -qq
apt-get install -y -qq tribonacci >/dev/null
installed_is "$version"
echo "downloaded ($release): tribonacci $version installs from $url with Signed-By, runs, and" \
  "shows its manual page"

# 3. The next version, published into the same repository.
if [ -d /srv/repos/r2 ]; then
  serve r2
  apt-get update -qq
  apt-get upgrade -y -qq >/dev/null
  installed_is "$newer"
  echo "downloaded ($release): apt-get upgrade brings tribonacci $newer, published into it since"
fi

# 4. A repository signed by another key.
printf 'Types: deb\nURIs: %s\nSuites: ./\nSigned-By: %s\n' "http://127.0.0.1:$port/other/" \
  "$keyring" >/etc/apt/sources.list.d/other.sources
status=0
answer=$(apt-get update 2>&1) || status=$?
[ "$status" -ne 0 ] && grep -qF "The repository 'http://127.0.0.1:$port/other ./ InRelease' is not signed" \
  <<<"$answer" || die "apt takes a repository signed by another key: $answer"
rm /etc/apt/sources.list.d/other.sources
echo "downloaded ($release): apt refuses a repository signed by another key"

# 5. Removed, and the 32-bit package by hand.
removed_cleanly
if [ "$release" = bookworm ]; then
  dpkg --add-architecture i386
  apt-get install -y -qq "/srv/release/tribonacci_${version}_i386.deb" >/dev/null
  installed_is "$version"
  removed_cleanly
  echo "downloaded ($release): the i386 package installs by hand, runs, and removes cleanly"
fi
echo "downloaded ($release): tribonacci removes, and leaves no file behind"
