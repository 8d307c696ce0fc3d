#!/usr/bin/env bash
# Tests of scripts/release.sh's care for what it is given, in a scratch folder:
#   - it refuses a folder that is not new or empty (an earlier release's included), and
#     leaves it as it was, and a mount point, before it builds anything;
#   - it refuses a tree whose debian/changelog is of another upstream version than
#     project(VERSION), and one whose CHANGELOG.md has no entry for it, naming both, before
#     it writes anything;
#   - --help is no folder;
#   - it signs with the release key named by its full fingerprint alone: a user id is
#     refused, and so are a key README does not publish, a key not in GNUPGHOME, rebuilders
#     (TRIBONACCI_REBUILDERS) by short id or not in GNUPGHOME, a threshold above their number,
#     and a README line that is no fingerprint, before anything is made; README's key signs, over SHA-512
#     whatever gpg.conf says, and each key file holds that one key though another of the same
#     user id is beside it; the keyring package holds it and the key named beside it; the
#     repository is dists/stable of component main, dated now and valid for a while, with
#     the keyring package;
#   - a run that fails, or is interrupted, leaves no folder where it was to put the release,
#     nothing beside it, in the tree or in its TMPDIR, and nothing running.
# It makes one release, signed, from a copy of the tree whose README publishes a throwaway key.
#
#   tests/scripts/release_test.sh
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
set -euo pipefail
cd "$(dirname "$0")/../.."
source tests/scripts/testing.sh
source scripts/throwaway-key.sh
source scripts/work.sh
work=$(mktemp -d)
# Ends the agents of the test's gpg homes and removes its folder; for the exit trap.
finish() {
  local home
  for home in keys public gnupg; do
    [ ! -d "$work/$home" ] || remove_throwaway_key "$work/$home"
  done
  rm -rf "$work"
}
trap finish EXIT
# gpg's home for what the test reads with gpg itself: one of its own, never the caller's;
# and a TMPDIR of its own for the releases it makes, which keep their logs after a failure.
mkdir -m 700 "$work/gnupg"
mkdir "$work/tmp"
export GNUPGHOME=$work/gnupg TMPDIR=$work/tmp

# Prints the files of folder $1 and their sums, and what else its parent holds.
state() {
  (cd "$1" && find . -type f -print0 | sort -z | xargs -0 sha256sum)
  ls -A "$(dirname "$1")"
}

# Fails unless release.sh of tree $1 refuses folder $2, saying $3, and leaves its files as they
# were and nothing in its TMPDIR.
refuses() {
  local before tmp
  before=$(state "$2")
  tmp=$(mktemp -d "$work/tmp/refused.XXXXXX")
  if TMPDIR=$tmp "$1/scripts/release.sh" --allow-dirty "$2" >/dev/null 2>"$work/refused.err"; then
    fail "release.sh wrote into $2"
  fi
  grep -qF "$3" "$work/refused.err" || fail "release.sh did not say '$3': $(cat "$work/refused.err")"
  [ "$(state "$2")" = "$before" ] || fail "release.sh changed $2 or what is beside it"
  [ -z "$(ls -A "$tmp")" ] || fail "release.sh left $(ls -A "$tmp") in its TMPDIR"
}

# A copy of the tree, not a checkout, in folder $1.
copy_tree() {
  mkdir "$1"
  git ls-files -z | xargs -0 tar -c | tar -x -C "$1"
}

copy_tree "$work/tree"
tree=$work/tree
export SOURCE_DATE_EPOCH=1766300000  # a copy has no commit to take the time from

mkdir -p "$work/foreign/not-a-release"
echo "someone's notes" >"$work/foreign/not-a-release/notes.txt"
refuses "$tree" "$work/foreign/not-a-release" "is not a new or empty folder"
mkdir "$work/mount"
# shellcheck disable=SC2016
if unshare --map-root-user --mount bash -c 'mount -t tmpfs release "$1" && "$2" "$1"' _ \
  "$work/mount" "$tree/scripts/release.sh" >/dev/null 2>"$work/mount.err"; then
  fail "release.sh takes a mount point as its folder"
fi
grep -q "is a mount point" "$work/mount.err" ||
  fail "release.sh, given a mount point, does not say so: $(cat "$work/mount.err")"
passed "a folder that is not empty, or a mount point, is refused and left alone"

mkdir "$work/help"
(cd "$work/help" && "$tree/scripts/release.sh" --help) >/dev/null 2>"$work/help.err" ||
  fail "release.sh --help fails"
grep -q '^usage: ' "$work/help.err" || fail "release.sh --help gives no usage"
[ -z "$(ls -A "$work/help")" ] || fail "release.sh --help made $(ls -A "$work/help")"
passed "--help gives the usage and makes no folder"

copy_tree "$work/other-version"
sed -i '1s/^tribonacci ([^)]*)/tribonacci (9.9.9-1)/' "$work/other-version/debian/changelog"
mkdir -p "$work/version/out"
if "$work/other-version/scripts/release.sh" "$work/version/out" >/dev/null 2>"$work/version.err"; then
  fail "release.sh releases a tree whose debian/changelog is of 9.9.9"
fi
cmake -S "$tree" -B "$work/facts" -DBUILD_TESTING=OFF -DTRIBONACCI_BENCHMARKS=OFF >/dev/null
version=$(awk -F '\t' '$1 == "version" { print $2 }' "$work/facts/release.tsv")
grep -qF "debian/changelog's newest entry, 9.9.9-1, is of upstream version 9.9.9, but" \
  "$work/version.err" && grep -qF "project(VERSION) in CMakeLists.txt says $version" \
  "$work/version.err" || fail "release.sh did not name both versions: $(cat "$work/version.err")"
[ "$(ls -A "$work/version")" = out ] && [ -z "$(ls -A "$work/version/out")" ] ||
  fail "release.sh wrote beside or into its folder before refusing: $(ls -AR "$work/version")"
passed "a debian/changelog of another upstream version is refused, naming both files"

copy_tree "$work/no-entry"
next=${version%.*}.$((${version##*.} + 1))
sed -i "s/^project(tribonacci VERSION $version\$/project(tribonacci VERSION $next/" \
  "$work/no-entry/CMakeLists.txt"
sed -i "1s/^tribonacci ([^)]*)/tribonacci ($next-1)/" "$work/no-entry/debian/changelog"
mkdir -p "$work/no-entry-out/out"
if "$work/no-entry/scripts/release.sh" "$work/no-entry-out/out" >/dev/null 2>"$work/no-entry.err"; then
  fail "release.sh releases $next, which CHANGELOG.md has no entry for"
fi
grep -qF "CHANGELOG.md's newest entry is of $version, but project(VERSION) in CMakeLists.txt says $next" \
  "$work/no-entry.err" || fail "release.sh did not name CHANGELOG.md and $next: $(cat "$work/no-entry.err")"
[ "$(ls -A "$work/no-entry-out")" = out ] && [ -z "$(ls -A "$work/no-entry-out/out")" ] ||
  fail "release.sh wrote beside or into its folder before refusing: $(ls -AR "$work/no-entry-out")"
passed "a version that CHANGELOG.md has no entry for is refused, naming both"

# Two keys of one user id in a GNUPGHOME whose gpg.conf asks for SHA-1; README publishes the
# first, in groups of four.
keys=$work/keys
published=$(make_throwaway_key "$keys" 'release test <release@invalid>')
other=$(make_throwaway_key "$keys" 'release test <release@invalid>')
echo 'digest-algo SHA1' >"$keys/gpg.conf"
sed -i "s/^\( *Release key:\).*/\1 $(sed 's/..../& /g; s/ $//' <<<"$published")/" "$tree/README.md"
release=$work/releases/dist

# Fails unless a release signed by $1 is refused, saying $2, before it makes anything.
refused_key() {
  mkdir -p "$work/refused-key"
  if GNUPGHOME=${gnupg:-$keys} TRIBONACCI_SIGNING_KEY=$1 "$tree/scripts/release.sh" \
    "$work/refused-key/dist" >/dev/null 2>"$work/refused-key.err"; then
    fail "a release signed by '$1' passes"
  fi
  grep -qF "$2" "$work/refused-key.err" || fail "a release signed by '$1' did not say '$2':" \
    "$(cat "$work/refused-key.err")"
  [ -z "$(ls -A "$work/refused-key")" ] ||
    fail "a release signed by '$1' wrote something: $(ls -AR "$work/refused-key")"
}
refused_key 'release@invalid' "not a key's 40-hex fingerprint"
refused_key "$other" "README.md publishes the release key $published"
absent=0123456789ABCDEF0123456789ABCDEF01234567
TRIBONACCI_KEYRING_KEYS=$absent refused_key "$published" "no key $absent in GNUPGHOME"
TRIBONACCI_REBUILDERS=${other:0:16} refused_key "$published" "TRIBONACCI_REBUILDERS holds"
TRIBONACCI_REBUILDERS=$absent refused_key "$published" "no key $absent in GNUPGHOME"
TRIBONACCI_REBUILDERS=$other TRIBONACCI_REBUILDER_THRESHOLD=2 refused_key "$published" \
  "TRIBONACCI_REBUILDER_THRESHOLD is '2': a count of rebuilders, 1 to 1"
mkdir -m 700 "$work/public"  # README's key without its secret, as on a machine without it
start_agent "$work/public"  # in the test's group: gpg's own would be a daemon of its own
GNUPGHOME=$keys gpg --batch --quiet --export "$published" >"$work/public.gpg"
GNUPGHOME=$work/public gpg --batch --quiet --import "$work/public.gpg"
gnupg=$work/public refused_key "$published" "no secret key $published in GNUPGHOME"
cp "$tree/README.md" "$work/README.md"
sed -i 's/^\( *Release key:\).*/\1 see the web site/' "$tree/README.md"
refused_key "$published" "README.md's \"Release key:\" line is 'seethewebsite'"
cp "$work/README.md" "$tree/README.md"
passed "a user id, a key README does not publish, a key or secret key not in GNUPGHOME, a" \
  "rebuilder named by a short id or absent, a threshold above the rebuilders, and a README" \
  "that names no key and does not say none is published, are refused before anything is made"

# The agent of the keys ended first: the one the release starts must end with it.
GNUPGHOME=$keys stop_agent
GNUPGHOME=$keys TRIBONACCI_SIGNING_KEY=$published TRIBONACCI_KEYRING_KEYS=${other,,} \
  "$tree/scripts/release.sh" "$release" >"$work/first.log" 2>&1 || { cat "$work/first.log" >&2; fail "the first release fails"; }
if GNUPGHOME=$keys agent_pid >/dev/null; then
  fail "the gpg agent that the signed release started outlives it"
fi
before=$(state "$release")
[ -n "$(find "$release" -name 'tribonacci_*.deb')" ] || fail "the first release made no .deb"
for file in "$release"/tribonacci-release-key.*; do
  listed=$(gpg --batch --quiet --show-keys --with-colons "$file")
  [ "$(grep -c '^pub:' <<<"$listed")" -eq 1 ] && grep -q "^fpr:*$published:" <<<"$listed" ||
    fail "${file##*/} does not hold the one key $published: $listed"
done
for file in "$release/SHA256SUMS.asc" "$release/apt/dists/stable/Release.gpg"; do
  packets=$(GNUPGHOME=$keys gpg --list-packets "$file" 2>/dev/null)
  grep -q 'digest algo 10,' <<<"$packets" && ! grep -q 'digest algo 2,' <<<"$packets" ||
    fail "${file##*/} is not signed over SHA-512: $packets"
done
inrelease=$(cat "$release/apt/dists/stable/InRelease")
grep -qx 'Hash: SHA512' <<<"$inrelease" || fail "InRelease is not signed over SHA-512"
for field in 'Suite: stable' 'Codename: stable' 'Components: main'; do
  grep -qx "$field" <<<"$inrelease" || fail "InRelease does not say $field"
done
date=$(date -u -d "$(sed -n 's/^Date: //p' <<<"$inrelease")" +%s)
until=$(date -u -d "$(sed -n 's/^Valid-Until: //p' <<<"$inrelease")" +%s)
[ $(($(date +%s) - date)) -lt 86400 ] && [ "$until" -gt "$(date +%s)" ] ||
  fail "InRelease is dated $date and valid until $until, not today and after it"
dpkg-deb -x "$release/tribonacci-archive-keyring_${version}_all.deb" "$work/keyring"
listed=$(gpg --batch --quiet --show-keys --with-colons \
  "$work/keyring/usr/share/keyrings/tribonacci-archive-keyring.gpg")
[ "$(grep -c '^pub:' <<<"$listed")" -eq 2 ] && grep -q "^fpr:*$published:" <<<"$listed" &&
  grep -q "^fpr:*$other:" <<<"$listed" ||
  fail "the keyring package does not hold the release key and the one beside it: $listed"
[ -f "$release/apt/pool/main/t/tribonacci-archive-keyring/tribonacci-archive-keyring_${version}_all.deb" ] ||
  fail "the repository does not hold the keyring package"
passed "README's key signs over SHA-512 despite gpg.conf; each key file holds it alone, the" \
  "keyring package it and the key named beside it; the repository is dists/stable, main, dated now and valid after it, with the keyring package"

# Fails unless nothing is left where the release of a run that did not finish was to go:
# no folder $1, nothing beside it or in the TMPDIR $2 the run had, no work folder in the tree.
nothing_left() {
  [ ! -e "$1" ] || fail "$3: it left $1"
  [ -z "$(ls -A "$(dirname "$1")")" ] || fail "$3: it left beside its folder $(ls -A "$(dirname "$1")")"
  [ -z "$(ls -A "$2")" ] || fail "$3: it left in its TMPDIR $(ls -A "$2")"
  [ -z "$(find "$tree" -maxdepth 1 -name 'build-dist*')" ] || fail "$3: it left a work folder in the tree"
}

refuses "$tree" "$release" "is not a new or empty folder"
passed "an earlier release's folder is refused and left alone"

copy_tree "$work/broken"
echo 'this is no C++' >>"$work/broken/src/main.cpp"
mkdir -p "$work/broken-out" "$work/broken-tmp"
if TMPDIR=$work/broken-tmp "$work/broken/scripts/release.sh" "$work/broken-out/dist" \
  >"$work/broken.log" 2>&1; then
  fail "a release with a broken build passes"
fi
grep -q "release.sh: logs in $work/broken-tmp/" "$work/broken.log" ||
  fail "a failed release does not say where its logs are: $(tail -n 3 "$work/broken.log")"
rm -rf "$work/broken-tmp"/*  # its logs
nothing_left "$work/broken-out/dist" "$work/broken-tmp" "a failed release"
passed "a failed release leaves its logs alone, and no folder"

# INT to release.sh alone, in this test's process group, during a build: all it started must end
# with it, the build cut short.
mkdir -p "$work/interrupted-out" "$work/interrupted-tmp"
TMPDIR=$work/interrupted-tmp env --default-signal=INT "$tree/scripts/release.sh" \
  "$work/interrupted-out/dist" >"$work/interrupted.log" 2>&1 &
pid=$!
for _ in $(seq 600); do
  [ -z "$(find "$work/interrupted-tmp" -maxdepth 2 -name 'release-linux32.log')" ] || break
  sleep 0.1
done
started=$(below "$pid")
kill -INT "$pid"
status=0
wait "$pid" || status=$?
# shellcheck disable=SC2086  # the PIDs, one a word
! still_running $started || fail "processes of the interrupted release are still running"
[ "$status" -eq 130 ] || fail "an interrupted release exits $status, not 130"
log=$(find "$work/interrupted-tmp" -name release-linux32.log)
! grep -q '^\[100%\]' "$log" || fail "the interrupted release went on with its build to the end"
find "$work/interrupted-tmp" -name '*.log' -delete
find "$work/interrupted-tmp" -mindepth 1 -depth -type d -empty -delete
nothing_left "$work/interrupted-out/dist" "$work/interrupted-tmp" "an interrupted release"
passed "an interrupted release exits 130, leaves only its logs, and nothing running"

if [ "$failures" -gt 0 ]; then
  echo "release_test: $failures failures" >&2
  exit 1
fi
echo "release_test: all passed"
