#!/usr/bin/env bash
# Run as root in a fresh Debian system by scripts/check-signed-release.sh: does what a user of
# this Debian release does with a signed release, step by step as README says, against the
# release key's published fingerprint FPR. The release is in /srv/release and the repository
# states in /srv/repos (see check-signed-release.sh), which it serves itself over HTTP on
# 127.0.0.1, the live repository one state at a time at the same address, as a mirror would.
#   1. Installs ca-certificates and curl, and fetches the checksums, their signature, the key
#      and the packages with curl.
#   2. Runs README's check of the signature by the key of FPR and then of the checksums, the
#      very lines of the release's own README (in its source tarball), as a user's shell
#      does: that with sqv where the system has it (Debian 13), with gpgv where it has that.
#      SHA256SUMS with one byte changed, SHA256SUMS signed by another key of the same user id
#      with that key beside it, and SHA256SUMS listing a changed .deb with a good and with a
#      bad signature by a key whose user id holds "VALIDSIG <FPR> ", must each stop the chain.
#   3. Installs the keyring package it fetched, adds README's apt source and pin, installs
#      tribonacci, runs it (VERSION) and renders its manual page without a warning.
#   4. Where r2 is: serves it; apt-get upgrade brings NEWER, and the keyring package of NEWER.
#      Then serves r1 again, a repository from before: apt keeps what it has.
#   5. Where expired is: apt refuses it ("is expired"), as it does a frozen mirror's.
#   6. Adds the repository signed by another key with the same Signed-By: apt refuses it.
#   7. Removes tribonacci, which leaves no file of it; on Debian 12, installs, runs and removes
#      the i386 .deb by hand, as a user of a 32-bit x86 system would.
#
#   scripts/check-downloaded.sh FPR VERSION NEWER
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
set -Eeuo pipefail
fingerprint=$1 version=$2 newer=$3
release=$(. /etc/os-release && echo "$VERSION_CODENAME")
keyring=/usr/share/keyrings/tribonacci-archive-keyring.gpg
trap 'echo "downloaded ($release): line $LINENO: $BASH_COMMAND fails" >&2' ERR

# Stops with a message.
die() {
  echo "downloaded ($release): $*" >&2
  exit 1
}

# Prints README's check for Debian release $1 (12 or 13), as the release's own README gives
# it: the indented lines under its "- **Debian $1**" item, the fingerprint filled in.
readme_check() {
  local readme
  readme=$(tar -xzOf "/srv/release/tribonacci-$version.tar.gz" "tribonacci-$version/README.md")
  awk -v item="- **Debian $1**" -v fpr="$fingerprint" 'index($0, item) == 1 { found = 1; next }
    found && /^      / { sub(/^      /, ""); gsub(/<fingerprint>/, fpr); print; taken = 1; next }
    taken { exit }' <<<"$readme"
}

# Fails unless README's check passes in folder $1 (and $2 is "good"), or stops before it
# trusts anything (and $2 is "bad"), with every verifier this system has; prints their names.
checks() {
  local tools=() tool status check
  if command -v sqv >/dev/null; then tools+=(sqv); fi
  if command -v gpgv >/dev/null; then tools+=(gpgv); fi
  [ ${#tools[@]} -gt 0 ] || die "neither sqv nor gpgv is here"
  for tool in "${tools[@]}"; do
    case "$tool" in sqv) check=$(readme_check 13) ;; gpgv) check=$(readme_check 12) ;; esac
    [[ $check == *"$tool "* ]] || die "README gives no check with $tool: '$check'"
    status=0
    (cd "$1" && bash -c "$check") >/tmp/check.out 2>&1 || status=$?  # as a user's shell runs it
    if [ "$2" = good ] && [ "$status" -ne 0 ]; then die "README's check with $tool fails: $(cat /tmp/check.out)"; fi
    if [ "$2" = bad ] && [ "$status" -eq 0 ]; then die "README's check with $tool passes $1"; fi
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

# Fails unless apt-get update fails on the source of URL $1, saying $2.
refused() {
  local status=0 answer
  printf 'Types: deb\nURIs: %s\nSuites: stable\nComponents: main\nSigned-By: %s\n' "$1" \
    "$keyring" >/etc/apt/sources.list.d/refused.sources
  answer=$(apt-get update 2>&1) || status=$?
  rm /etc/apt/sources.list.d/refused.sources
  [ "$status" -ne 0 ] && grep -qF "$2" <<<"$answer" || die "apt takes $1: $answer"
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
ln -s /srv/release /srv/served/release
for state in attacker attacker-validsig attacker-badsig expired other; do ln -s "/srv/repos/$state" "/srv/served/$state"; done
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
site=http://127.0.0.1:$port

# 1. What the steps need, and the files.
apt-get update -qq && apt-get install -y -qq --no-install-recommends ca-certificates curl >/dev/null
mkdir -p /root/download
cd /root/download
for file in SHA256SUMS SHA256SUMS.asc tribonacci-release-key.gpg tribonacci-release-key.asc \
  "tribonacci-archive-keyring_${version}_all.deb" "tribonacci_${version}_amd64.deb"; do
  curl -fsSLO "$site/release/$file"
done

# 2. The signature by the published key, then the checksums.
verifiers=$(checks /root/download good)
sed '1s/^0/1/; t; 1s/^./0/' SHA256SUMS >/root/changed  # its first byte changed
cmp -s SHA256SUMS /root/changed && die "SHA256SUMS's first byte did not change"
mkdir /root/changed-set
cp SHA256SUMS.asc tribonacci-release-key.* ./*.deb /root/changed-set/
mv /root/changed /root/changed-set/SHA256SUMS
# The line changed is of a file not fetched: only the signature can stop this set.
(cd /root/changed-set && sha256sum -c --ignore-missing --quiet SHA256SUMS) ||
  die "the changed SHA256SUMS fails the checksums alone: the signature's check is not tried"
checks /root/changed-set bad >/dev/null
# What a mirror's attacker serves: the checksums signed by another key of the same user id;
# checksums listing a changed .deb, signed by a key whose user id holds "VALIDSIG <FPR> ";
# and the same with a bad signature by that key.
for state in attacker attacker-validsig attacker-badsig; do
  mkdir "/root/$state"
  for file in SHA256SUMS SHA256SUMS.asc tribonacci-release-key.gpg tribonacci-release-key.asc; do
    curl -fsSLO --output-dir "/root/$state" "$site/$state/$file"
  done
  if [ "$state" = attacker ]; then
    cp "tribonacci_${version}_amd64.deb" /root/attacker/
  else
    curl -fsSLO --output-dir "/root/$state" "$site/$state/tribonacci_${version}_amd64.deb"
  fi
  checks "/root/$state" bad >/dev/null
done
(cd /root/attacker-validsig && sha256sum -c --ignore-missing --quiet SHA256SUMS) ||
  die "the attacker's SHA256SUMS fails the checksums alone: the signature's check is not tried"
echo "downloaded ($release): $verifiers and sha256sum pass README's check, which stops at" \
  "SHA256SUMS with a byte changed, at another key of the same user id, and at a good and a" \
  "bad signature by a key whose user id names the release key's VALIDSIG"

# 3. The keyring package, README's source and pin, and the program.
apt-get install -y -qq "./tribonacci-archive-keyring_${version}_all.deb" >/dev/null
printf 'Types: deb\nURIs: %s\nSuites: stable\nComponents: main\nSigned-By: %s\n' "$site/apt/" \
  "$keyring" >/etc/apt/sources.list.d/tribonacci.sources
printf '%s\n' 'Package: tribonacci tribonacci-archive-keyring' 'Pin: release o=tribonacci' \
  'Pin-Priority: 500' '' 'Package: *' 'Pin: release o=tribonacci' 'Pin-Priority: 1' \
  >/etc/apt/preferences.d/tribonacci.pref
apt-get update -qq
apt-get install -y -qq tribonacci >/dev/null
installed_is "$version"
echo "downloaded ($release): the keyring package, then tribonacci $version from $site/apt/," \
  "installs with README's source and pin, runs, and shows its manual page"

# 4. The next release published into the same repository, then a repository from before.
if [ -d /srv/repos/r2 ]; then
  serve r2
  apt-get update -qq
  apt-get upgrade -y -qq >/dev/null
  installed_is "$newer"
  [ "$(dpkg-query -W -f '${Version}' tribonacci-archive-keyring)" = "$newer" ] ||
    die "apt-get upgrade did not bring the keyring package of $newer"
  serve r1
  apt-get update -qq >/tmp/update.out 2>&1 || true
  listed=$(apt-cache madison tribonacci)
  grep -qF " $newer | $site/apt stable/main" <<<"$listed" && ! grep -qF " $version | " <<<"$listed" ||
    die "apt takes the repository from before: $listed; $(cat /tmp/update.out)"
  installed_is "$newer"
  serve r2
  echo "downloaded ($release): apt-get upgrade brings tribonacci $newer and its keyring" \
    "package; a repository from before is not taken"
fi

# 5. A frozen mirror's repository, its Valid-Until passed.
if [ -d /srv/repos/expired ]; then
  refused "$site/expired/" "is expired"
  echo "downloaded ($release): apt refuses a repository whose Valid-Until has passed"
fi

# 6. A repository signed by another key.
refused "$site/other/" "is not signed"
echo "downloaded ($release): apt refuses a repository signed by another key"

# 7. Removed, and the 32-bit package by hand.
removed_cleanly
if [ "$release" = bookworm ]; then
  dpkg --add-architecture i386
  apt-get install -y -qq "/srv/release/tribonacci_${version}_i386.deb" >/dev/null
  installed_is "$version"
  removed_cleanly
  echo "downloaded ($release): the i386 package installs by hand, runs, and removes cleanly"
fi
echo "downloaded ($release): tribonacci removes, and leaves no file behind"
