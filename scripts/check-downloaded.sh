#!/usr/bin/env bash
# Checks a signed release folder DIR as its downloaders use it, as README says:
#   - here: its repository's Release is signed by the release key (the fingerprint of the key
#     files beside it; gpgv, its VALIDSIG status line), dated no later than now and valid for
#     30 days from its date, as apt-repository.sh dates it; gpg --verify, as README's Windows
#     steps run it, names the release key on its "Primary key fingerprint:" line and another
#     key of the same user id not;
#   - then in a fresh Debian 12 and a fresh Debian 13 system in turn (scripts/systems.sh),
#     this script run there as root on copies of DIR and of the repository states made here
#     (r1: DIR's apt repository; r2: r1 with a next version, NEWER, of the packages published
#     into it, the same files repacked at that version, when DIR's key is at hand,
#     TRIBONACCI_SIGNING_KEY in GNUPGHOME; other: r1 signed by another key of the same user
#     id; and the attacker's sets of checksums, other_copy below), serving them itself over
#     HTTP on 127.0.0.1, as a user of that release does:
#       1. installs ca-certificates and curl, and fetches the checksums, their signature, the
#          key and the packages with curl;
#       2. runs README's check of the signature by the key of FPR and then of the checksums,
#          the very lines of the release's own README (in its source tarball), as a user's
#          shell does: with sqv where the system has it (Debian 13), with gpgv where it has
#          that; SHA256SUMS with one byte changed, SHA256SUMS signed by another key of the
#          same user id with that key beside it, and SHA256SUMS listing a changed .deb with a
#          good and with a bad signature by a key whose user id holds "VALIDSIG <FPR> ", must
#          each stop the chain;
#       3. installs the keyring package it fetched, adds README's apt source and pin,
#          installs tribonacci, runs it and renders its manual page without a warning;
#       4. where r2 is: serves it; apt-get upgrade brings NEWER of both packages;
#       5. adds the repository signed by another key with the same Signed-By: apt refuses it;
#       6. removes tribonacci, which leaves no file of it; on Debian 12, installs, runs and
#          removes the i386 .deb by hand, as a user of a 32-bit x86 system would;
#       7. on Debian 12, given rebuilders' folders (scripts/rebuilder.sh's OUT, the first
#          that of TRIBONACCI_REBUILDER_KEY, which DIR's layout names), serves them too and
#          runs README's in-toto steps: apt-transport-in-toto installs tribonacci, and
#          upgrades it to NEWER (whose link that rebuilder's key signs, as its rebuild would);
#          it refuses, installing nothing, an amd64 .deb of a changed program published in a
#          repository signed by the release key, metadata signed by a key the layout does not
#          name, the metadata of NEWER served as this version's, and one rebuilder where a
#          layout (signed by the release key) wants two, which a second rebuilder's
#          metadata then satisfies. The keys are exported into that throwaway system: test
#          keys, never a real one.
#
#   [TRIBONACCI_SIGNING_KEY=... [TRIBONACCI_REBUILDER_KEY=...] GNUPGHOME=...]
#     scripts/check-downloaded.sh DIR [REBUILDER...]
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
set -Eeuo pipefail

# The part run in each fresh system: scripts/check-downloaded.sh --inside FPR VERSION NEWER,
# with the release in /srv/release and the repository states in /srv/repos.
if [ "${1:-}" = --inside ]; then
fingerprint=$2 version=$3 newer=$4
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

# Prints the indented lines of README's section $1 (its first block of them), the indent cut.
readme_block() {
  local readme
  readme=$(tar -xzOf "/srv/release/tribonacci-$version.tar.gz" "tribonacci-$version/README.md")
  awk -v heading="$1" '$0 == heading { found = 1; next }
    found && /^    / { sub(/^    /, ""); print; taken = 1; next }
    taken && /^$/ { print; next }
    taken { exit }' <<<"$readme"
}

# Writes README's apt configuration of the transport, with layout $1 and the rebuilders at
# the addresses after it.
in_toto_conf() {
  local layout=$1 list
  shift
  list=$(printf '"%s"; ' "$@")
  awk '/^cat >\/etc\/apt\/apt.conf.d\/intoto-tribonacci/ { found = 1; next }
    found && /^EOF$/ { exit } found { print }' <<<"$readme_steps" |
    sed "s|\"<rebuilder>\";|$list|; s|<fingerprint>|$fingerprint|;
      s|/usr/share/tribonacci/tribonacci.layout|$layout|" >/etc/apt/apt.conf.d/intoto-tribonacci
}

# Serves the repository state $1 of /srv/repos to the in-toto source (its own path, so that
# no answer of an earlier state's is taken as current).
in_toto_serve() {
  sed -i "s|^URIs: .*|URIs: intoto://127.0.0.1:$port/$1/|" /etc/apt/sources.list.d/tribonacci.sources
}

# Fails unless apt-get install tribonacci, from a clean cache, fails in-toto's verification
# (saying $1) and leaves nothing installed; $2 says the case.
in_toto_refuses() {
  local answer status=0
  apt-get clean
  apt-get update -qq
  answer=$(apt-get install -y tribonacci 2>&1) || status=$?
  [ "$status" -ne 0 ] && grep -q "In-toto verification for .* failed, reason was: .*$1" <<<"$answer" ||
    die "apt installs tribonacci $2 (status $status): $(tail -n 5 <<<"$answer")"
  [[ $(dpkg-query -W -f '${Status}' tribonacci 2>/dev/null) != *"ok installed"* ]] ||
    die "tribonacci is installed $2"
  answer=$(grep -o "reason was: .*$1.*" <<<"$answer")
  echo "downloaded ($release): apt-transport-in-toto refuses tribonacci $2 (apt-get install" \
    "exits $status): ${answer%%$'\n'*}"
}

# Prints the fingerprint of the key of user id $1 in GNUPGHOME.
fingerprint_of() {
  local listed
  listed=$(gpg --batch --with-colons --list-keys "$1")
  awk -F: '$1 == "fpr" { print $10; exit }' <<<"$listed"
}

# Signs a link of step rebuild of the .debs in folder $2 with the key $1, into file $3, with
# the source tarball beside that folder as its material, as a rebuilder records one.
in_toto_link() {
  mkdir -p "$(dirname "$3")" /root/links
  (cd "$2/.." && in-toto-run --step-name rebuild --no-command \
    --materials "tribonacci-$version.tar.gz" --products "${2##*/}" --lstrip-paths "${2##*/}/" \
    --gpg "$1" --metadata-directory /root/links >/dev/null 2>&1)
  mv /root/links/rebuild.*.link "$3"
}

# The in-toto part: README's steps with the release's layout and the rebuilders' metadata of
# /srv/in-toto (its rebuilders/ served beside the repositories), then the attacks on them.
in_toto_checks() {
  local rebuilder second stranger layout2 steps metadata=sources/tribonacci
  apt-get install -y -qq --no-install-recommends in-toto gnupg >/dev/null
  export GNUPGHOME=/root/in-toto-keys
  mkdir -m 700 "$GNUPGHOME"
  trap 'gpgconf --kill all; kill "$server" 2>/dev/null || true' EXIT
  gpg --batch --quiet --import /srv/in-toto/keys.gpg 2>/dev/null
  rebuilder=$(cat /srv/in-toto/rebuilder)
  cp -r /srv/in-toto/rebuilders /srv/served/rebuilders
  for state in r1 r2 compromised; do ln -s "/srv/repos/$state" "/srv/served/$state"; done
  # What the check signs itself, as rebuilders would: the first rebuilder's link of the
  # packages of $newer (the keyring package's too); a second rebuilder's of these; a
  # stranger's, whom no layout names; the link of $newer served as that of $version; and a
  # layout that wants two rebuilders.
  mkdir -p /root/debs/newer /root/debs/current
  cp /srv/repos/r2/pool/main/t/tribonacci/tribonacci_"$newer"_*.deb \
    "/srv/repos/r2/pool/main/t/tribonacci-archive-keyring/tribonacci-archive-keyring_${newer}_all.deb" \
    /root/debs/newer/
  cp /srv/release/tribonacci_"$version"_*.deb "/srv/release/tribonacci-archive-keyring_${version}_all.deb" \
    /root/debs/current/
  cp "/srv/release/tribonacci-$version.tar.gz" /root/debs/
  in_toto_link "$rebuilder" /root/debs/newer "/srv/served/rebuilders/r1/$metadata/$newer/metadata"
  mkdir -p "/srv/served/rebuilders/r1/sources/tribonacci-archive-keyring/$newer"
  cp "/srv/served/rebuilders/r1/$metadata/$newer/metadata" \
    "/srv/served/rebuilders/r1/sources/tribonacci-archive-keyring/$newer/"
  for key in second stranger; do
    gpg --batch --quiet --passphrase '' --quick-gen-key "$key rebuilder <$key@invalid>" ed25519 sign never
  done
  second=$(fingerprint_of second@invalid)
  stranger=$(fingerprint_of stranger@invalid)
  in_toto_link "$second" /root/debs/current "/srv/served/rebuilders/second/$metadata/$version/metadata"
  in_toto_link "$stranger" /root/debs/current "/srv/served/rebuilders/stranger/$metadata/$version/metadata"
  mkdir -p "/srv/served/rebuilders/stale/$metadata/$version"
  cp "/srv/served/rebuilders/r1/$metadata/$newer/metadata" "/srv/served/rebuilders/stale/$metadata/$version/"
  layout2=/root/two.layout
  tar -xzOf "/srv/release/tribonacci-$version.tar.gz" "tribonacci-$version/packaging/layout.py" >/root/layout.py
  (cd /root && python3 layout.py two.unsigned 2 30 "$rebuilder" "$second" &&
    in-toto-sign -f two.unsigned --gpg "$fingerprint" -o "$layout2") >/dev/null
  chmod 644 "$layout2"

  # README's steps, its rebuilder the first, from the release's repository, where the user
  # has tribonacci and the keyring package of $version from the source without in-toto.
  dpkg -i "/srv/release/tribonacci-archive-keyring_${version}_all.deb" >/dev/null 2>&1
  sed -i "s|^URIs: .*|URIs: $site/r1/|" /etc/apt/sources.list.d/tribonacci.sources
  apt-get update -qq
  apt-get install -y -qq tribonacci >/dev/null
  echo 'APT::Get::Assume-Yes "true";' >/etc/apt/apt.conf.d/00yes  # what a user answers
  readme_steps=$(readme_block '### Installing only what rebuilders reproduced (Debian 12)')
  [[ $readme_steps == *apt-transport-in-toto* ]] || die "README gives no in-toto steps: $readme_steps"
  steps=${readme_steps//<fingerprint>/$fingerprint}
  bash -euo pipefail -c "${steps//\"<rebuilder>\";/\"$site/rebuilders/r1\";}" \
    >/tmp/in-toto-steps.log 2>&1 || die "README's in-toto steps fail: $(tail -n 5 /tmp/in-toto-steps.log)"
  grep -q "In-toto verification for .*/tribonacci_${version}_amd64.deb' passed" /tmp/intoto.log ||
    die "README's steps leave tribonacci as installed without apt-transport-in-toto's check"
  installed_is "$version"
  echo "downloaded ($release): README's in-toto steps install tribonacci $version again, as" \
    "the layout's rebuilder produced it"
  in_toto_serve r2
  apt-get update -qq
  apt-get upgrade -y -qq >/dev/null
  installed_is "$newer"
  [ "$(dpkg-query -W -f '${Version}' tribonacci-archive-keyring)" = "$newer" ] &&
    grep -q "In-toto verification for .*/tribonacci-archive-keyring_${newer}_all.deb' passed" \
      /tmp/intoto.log || die "apt-get upgrade through in-toto did not bring the keyring package"
  echo "downloaded ($release): apt-get upgrade through in-toto brings tribonacci $newer and" \
    "its keyring package"
  dpkg -r tribonacci >/dev/null

  in_toto_serve compromised
  in_toto_refuses "'DISALLOW \*.deb' matched" "that no rebuilder produced, published and signed by the release key"
  in_toto_serve r1
  in_toto_conf /usr/share/tribonacci/tribonacci.layout "$site/rebuilders/stranger"
  in_toto_refuses "requires '1' link metadata" "on metadata signed by a key the layout does not name"
  grep -q "Successfully downloaded in-toto metadata .* from rebuilder '$site/rebuilders/stranger'" \
    /tmp/intoto.log || die "the stranger's metadata was not served: the refusal proves nothing"
  in_toto_conf /usr/share/tribonacci/tribonacci.layout "$site/rebuilders/stale"
  in_toto_refuses "'DISALLOW \*.deb' matched" "on the metadata of another version"
  in_toto_conf "$layout2" "$site/rebuilders/r1"
  in_toto_refuses "requires '2' link metadata" "with one rebuilder where the layout wants two"
  in_toto_conf "$layout2" "$site/rebuilders/r1" "$site/rebuilders/second"
  apt-get clean
  apt-get update -qq
  apt-get install -y -qq tribonacci >/dev/null
  installed_is "$version"
  echo "downloaded ($release): apt-transport-in-toto installs tribonacci where two rebuilders" \
    "agree, as the layout wants"
}

# Serves the repository state $1 of /srv/repos at http://127.0.0.1:$port/apt/.
serve() {
  ln -sfn "/srv/repos/$1" /srv/served/apt
}

mkdir -p /srv/served
ln -s /srv/release /srv/served/release
for state in attacker attacker-validsig attacker-badsig other; do ln -s "/srv/repos/$state" "/srv/served/$state"; done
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

# 4. The next version published into the same repository.
if [ -d /srv/repos/r2 ]; then
  serve r2
  apt-get update -qq
  apt-get upgrade -y -qq >/dev/null
  installed_is "$newer"
  [ "$(dpkg-query -W -f '${Version}' tribonacci-archive-keyring)" = "$newer" ] ||
    die "apt-get upgrade did not bring the keyring package of $newer"
  echo "downloaded ($release): apt-get upgrade brings tribonacci $newer and its keyring package"
fi

# 5. A repository signed by another key.
refused "$site/other/" "is not signed"
echo "downloaded ($release): apt refuses a repository signed by another key"

# 6. Removed, and the 32-bit package by hand.
removed_cleanly
if [ "$release" = bookworm ]; then
  dpkg --add-architecture i386
  apt-get install -y -qq "/srv/release/tribonacci_${version}_i386.deb" >/dev/null
  installed_is "$version"
  removed_cleanly
  echo "downloaded ($release): the i386 package installs by hand, runs, and removes cleanly"
fi
echo "downloaded ($release): tribonacci removes, and leaves no file behind"

# 7. With rebuilders' metadata, on Debian 12: README's in-toto steps, and what they refuse.
if [ -d /srv/in-toto ] && [ "$release" = bookworm ]; then in_toto_checks; fi
exit 0
fi

# shellcheck source=scripts/work.sh
source "$(dirname "$0")/work.sh"
[ $# -ge 1 ] || { echo "usage: $0 DIR [REBUILDER...]" >&2; exit 2; }
dist=  # set by folder_argument
folder_argument dist "$1"
rebuilders=()
for folder in "${@:2}"; do
  [ -d "$folder" ] || { echo "$0: $folder: no rebuilder's folder" >&2; exit 2; }
  rebuilders+=("$(realpath -- "$folder")")
done
cd "$(dirname "$0")/.."
source scripts/systems.sh
source scripts/throwaway-key.sh
trap 'echo "downloaded: line $LINENO: $BASH_COMMAND fails" >&2' ERR

# Stops with a message.
die() {
  echo "downloaded: $*" >&2
  exit 1
}

# Fails unless the Release of repository $1 is signed by the key of fingerprint $2 in the key
# file $3, dated no later than now, and valid for 30 days from that date.
release_fields() {
  local status date until
  status=$(gpgv --status-fd 1 --keyring "$3" "$1/dists/stable/InRelease" 2>/dev/null) ||
    die "$1's InRelease does not verify with the release key"
  grep -q "^\[GNUPG:\] VALIDSIG $2 " <<<"$status" || die "$1's InRelease is not signed by $2"
  date=$(date -u -d "$(sed -n 's/^Date: //p' "$1/dists/stable/Release")" +%s)
  until=$(date -u -d "$(sed -n 's/^Valid-Until: //p' "$1/dists/stable/Release")" +%s)
  [ "$date" -le "$(date +%s)" ] || die "$1's Release is dated after now"
  [ $((until - date)) -eq $((30 * 86400)) ] || die "$1's Release is valid for $(((until - date) / 86400)) days, not 30"
}

# Publishes into a copy of r1, as r2, the packages of DIR at version $newer: the same files,
# their control's version changed, signed with the key that signed DIR.
newer_copy() {
  local deb stage
  cp -r "$dist/apt" "$work/repos/r2"
  mkdir "$work/newer"
  for deb in "$dist/tribonacci_${version}_amd64.deb" "$dist/tribonacci_${version}_i386.deb" \
    "$dist/tribonacci-archive-keyring_${version}_all.deb"; do
    stage=$work/newer/stage
    dpkg-deb -R "$deb" "$stage"
    sed -i "s/^Version: $version\$/Version: $newer/" "$stage/DEBIAN/control"
    dpkg-deb --root-owner-group -Zxz --build "$stage" "$work/newer/" >/dev/null
    rm -rf "$stage"
  done
  scripts/apt-repository.sh "$work/repos/r2" "$work/newer/"*.deb
}

# Makes the in-toto part's inputs, /srv/in-toto there: the rebuilders' folders (r1, the
# first), the keys that sign for the release and the first rebuilder, and that one's
# fingerprint; and the repository state compromised: the release's keyring package and an
# amd64 .deb of its version with a changed program, published and signed by the release key,
# as a build machine taken over would.
in_toto_inputs() {
  local stage=$work/compromised i=1 deb=tribonacci_${version}_amd64.deb
  mkdir -p "$work/in-toto/rebuilders" "$stage"
  for folder in "${rebuilders[@]}"; do
    cp -r "$folder" "$work/in-toto/rebuilders/r$i"
    i=$((i + 1))
  done
  gpg --batch --quiet --export-secret-keys "$TRIBONACCI_SIGNING_KEY!" \
    "$TRIBONACCI_REBUILDER_KEY!" >"$work/in-toto/keys.gpg"
  echo "$TRIBONACCI_REBUILDER_KEY" >"$work/in-toto/rebuilder"
  dpkg-deb -R "$dist/$deb" "$stage/tree"
  echo compromised >>"$stage/tree/usr/bin/tribonacci"
  dpkg-deb --root-owner-group -Zxz --build "$stage/tree" "$stage/$deb" >/dev/null
  scripts/apt-repository.sh "$work/repos/compromised" "$stage/$deb" \
    "$dist/tribonacci-archive-keyring_${version}_all.deb"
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
  end_work "$work" "$status" downloaded
}

work=$(mktemp -d "${TMPDIR:-/tmp}/tribonacci-downloaded.XXXXXX")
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

release_fields "$dist/apt" "$fingerprint" "$dist/tribonacci-release-key.gpg"
echo "downloaded: the repository's Release is signed by $fingerprint, dated, and valid for 30 days"
mkdir -p "$work/repos"
cp -r "$dist/apt" "$work/repos/r1"
other_copy
if [ -n "${TRIBONACCI_SIGNING_KEY:-}" ]; then
  newer_copy
else
  echo "downloaded: no TRIBONACCI_SIGNING_KEY, the key that signed $dist: the upgrade is not tried"
fi
in_toto=()
if [ ${#rebuilders[@]} -gt 0 ]; then
  [ -f "$dist/tribonacci.layout" ] || die "$dist has no in-toto layout for its rebuilders"
  [ -n "${TRIBONACCI_SIGNING_KEY:-}" ] && [ -n "${TRIBONACCI_REBUILDER_KEY:-}" ] ||
    die "the in-toto part signs with TRIBONACCI_SIGNING_KEY and TRIBONACCI_REBUILDER_KEY"
  for key in "$TRIBONACCI_SIGNING_KEY" "$TRIBONACCI_REBUILDER_KEY"; do
    users=$(gpg --batch --with-colons --list-keys "$key!" 2>/dev/null) || users=
    [[ $users == *"@invalid>"* ]] ||
      die "the in-toto part exports $key's secret key: it takes test keys alone (an @invalid user id)"
  done
  in_toto_inputs
  in_toto=(--in "$work/in-toto" /srv/in-toto)
fi
gpg_names_signer "$dist" "$fingerprint" || die "gpg --verify names another primary key than $fingerprint"
if gpg_names_signer "$work/repos/attacker" "$fingerprint"; then
  die "gpg --verify of the attacker's set names the release key $fingerprint"
fi
echo "downloaded: gpg --verify, as README's Windows steps run it, says Good signature for the" \
  "release and for another key of its user id alike; its Primary key fingerprint tells them apart"

for release in bookworm trixie; do
  in_fresh_system "$release" --include python3,man-db --in "$dist" /srv/release \
    --in "$work/repos" /srv/repos --in "$PWD/scripts" /srv/scripts "${in_toto[@]}" -- \
    /srv/scripts/check-downloaded.sh --inside "$fingerprint" "$version" "$newer" ||
    die "a downloader's steps fail on Debian $release"
done
echo "downloaded: $dist verifies with the key $fingerprint, installs from its apt repository," \
  "${TRIBONACCI_SIGNING_KEY:+upgrades, }and refuses another key"
