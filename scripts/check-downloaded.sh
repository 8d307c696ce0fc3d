#!/usr/bin/env bash
# Run inside a fresh system (scripts/fresh-system.sh) by scripts/check-signed-release.sh: does
# what a user of this Debian release does with a signed release in /release, as README says.
#   1. Verifies SHA256SUMS.asc with the release's key, by sqv where the system has it (Debian
#      13) and by gpgv where it has that (Debian 12), then the checksums with sha256sum -c;
#      a SHA256SUMS with one byte changed must fail to verify.
#   2. Adds the apt repository served at URL as a deb822 source with Signed-By, installs
#      tribonacci from it and runs it: version VERSION.
#   3. Says so in /talk/<release>.installed, waits for /talk/published (a newer version
#      published into the repository), and brings it with apt-get upgrade: version NEWER.
#   4. Adds OTHER_URL, a repository signed by another key, with the same Signed-By: apt must
#      refuse it.
#
#   scripts/check-downloaded.sh URL OTHER_URL VERSION NEWER
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
set -euo pipefail
url=$1 other_url=$2 version=$3 newer=$4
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
      sqv) sqv --keyring /release/tribonacci-release-key.asc "$1" "$2" >/dev/null 2>&1 || status=$? ;;
      gpgv) gpgv --keyring /release/tribonacci-release-key.gpg "$1" "$2" >/dev/null 2>&1 || status=$? ;;
    esac
    if [ "$3" = good ] && [ "$status" -ne 0 ]; then die "$tool does not verify $2"; fi
    if [ "$3" = bad ] && [ "$status" -eq 0 ]; then die "$tool verifies a changed $2"; fi
  done
  echo "${tools[*]}"
}

# Fails unless the installed tribonacci is version $1 and answers 41773032 for 42.
installed_is() {
  local got
  got=$(dpkg-query -W -f '${Version}' tribonacci)
  [ "$got" = "$1" ] || die "tribonacci $got is installed, not $1"
  [ "$(echo 42 | tribonacci)" = 41773032 ] || die "the installed tribonacci does not answer 41773032"
}

# 1. The signature and the checksums.
tools=$(verifies /release/SHA256SUMS.asc /release/SHA256SUMS good)
(cd /release && sha256sum --quiet -c --ignore-missing SHA256SUMS) || die "SHA256SUMS does not check"
sed '1s/^0/1/; t; 1s/^./0/' /release/SHA256SUMS >/tmp/SHA256SUMS  # its first byte changed
cmp -s /release/SHA256SUMS /tmp/SHA256SUMS && die "SHA256SUMS's first byte did not change"
verifies /release/SHA256SUMS.asc /tmp/SHA256SUMS bad >/dev/null
echo "downloaded ($release): $tools verify SHA256SUMS.asc, and refuse SHA256SUMS with a byte changed"

# 2. The repository, signed by the release's key.
install -D -m 644 /release/tribonacci-release-key.gpg "$keyring"
printf 'Types: deb\nURIs: %s\nSuites: ./\nSigned-By: %s\n' "$url" "$keyring" \
  >/etc/apt/sources.list.d/tribonacci.sources
apt-get update -qq
apt-get install -y -qq tribonacci >/dev/null
installed_is "$version"
echo "downloaded ($release): tribonacci $version installs from $url with Signed-By, and runs"

# 3. A newer version, published into the same repository.
touch "/talk/$release.installed"
for tries in $(seq 600); do
  [ ! -e /talk/published ] || break
  sleep 1
done
[ -e /talk/published ] || die "no newer version was published"
apt-get update -qq
apt-get upgrade -y -qq >/dev/null
installed_is "$newer"
echo "downloaded ($release): apt-get upgrade brings tribonacci $newer, published into it since"

# 4. A repository signed by another key.
printf 'Types: deb\nURIs: %s\nSuites: ./\nSigned-By: %s\n' "$other_url" "$keyring" \
  >/etc/apt/sources.list.d/other.sources
status=0
answer=$(apt-get update 2>&1) || status=$?
[ "$status" -ne 0 ] && grep -qF "The repository '${other_url%/} ./ InRelease' is not signed" \
  <<<"$answer" || die "apt takes a repository signed by another key: $answer"
echo "downloaded ($release): apt refuses a repository signed by another key"
