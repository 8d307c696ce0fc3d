#!/usr/bin/env bash
# Tests of scripts/apt-repository.sh on small packages made here, with throwaway keys:
#   - a new repository (in a folder whose path has a space) is dists/stable of component
#     main, signed over SHA-512 whatever gpg.conf says, verifiable, dated now and valid after;
#   - 1.0.1 published into a copy of the 1.0.0 repository is served there in 1.0.0's place;
#   - a publication without the key, with a key that is not in GNUPGHOME, with another key
#     than the one that signed the repository, of a changed 1.0.1 amd64 package under
#     another file name, or of 1.0.0 beside 1.0.1 (1.0.0 there for i386 alone) fails and leaves the repository as it was,
#     signed and verifiable;
#   - run without a package, it signs the repository again, dated later;
#   - once its keyring package holds the next key beside the old, the next key signs it, and
#     a key it does not hold, or holds revoked, is refused;
#   - a folder that holds anything else is refused and left alone;
#   - a publication ends the gpg agent it started, and leaves one its caller had running.
#
#   tests/scripts/apt_repository_test.sh
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
set -euo pipefail
cd "$(dirname "$0")/../.."
source tests/scripts/testing.sh
source scripts/throwaway-key.sh
work=$(mktemp -d)
trap '[ ! -d "$work/keys" ] || remove_throwaway_key "$work/keys"
  [ ! -d "$work/revoked" ] || remove_throwaway_key "$work/revoked"; rm -rf "$work"' EXIT

# Makes the package tribonacci of version $1 for architecture $4 (amd64 by default) as $3,
# holding the text $2.
package() {
  local stage=$work/stage-$1-$RANDOM
  mkdir -p "$stage/DEBIAN" "$stage/usr/share/doc/tribonacci"
  echo "$2" >"$stage/usr/share/doc/tribonacci/text"
  printf '%s\n' 'Package: tribonacci' "Version: $1" "Architecture: ${4:-amd64}" \
    'Maintainer: t <t@invalid>' 'Section: math' 'Priority: optional' \
    'Description: a test package' >"$stage/DEBIAN/control"
  dpkg-deb --root-owner-group --build "$stage" "$3" >/dev/null
}

# Makes the keyring package of version $1 that holds the keys of the fingerprints after it.
keyring_package() {
  local version=$1 stage=$work/keyring-$1
  shift
  mkdir -p "$stage/DEBIAN" "$stage/usr/share/keyrings"
  GNUPGHOME=$work/keys gpg --batch --quiet --export "$@" \
    >"$stage/usr/share/keyrings/tribonacci-archive-keyring.gpg"
  printf '%s\n' 'Package: tribonacci-archive-keyring' "Version: $version" 'Architecture: all' \
    'Maintainer: t <t@invalid>' 'Section: misc' 'Priority: optional' \
    'Description: a test keyring' >"$stage/DEBIAN/control"
  dpkg-deb --root-owner-group --build "$stage" \
    "$work/tribonacci-archive-keyring_${version}_all.deb" >/dev/null
}

# Prints the files of repository $1 and their sums.
state() {
  (cd "$1" && find . -type f -print0 | sort -z | xargs -0 sha256sum)
}

# Fails unless repository $1's InRelease verifies with the key, saying $2 on failure.
verifies() {
  gpgv --keyring "$work/key.gpg" "$1/dists/stable/InRelease" >/dev/null 2>&1 || fail "$2"
}

# True while the agent of the test's keys answers.
agent_runs() {
  GNUPGHOME=$work/keys agent_pid >/dev/null
}

# Publishes the packages after $1 into repository $1 with the key, quietly.
publish() {
  GNUPGHOME=$work/keys TRIBONACCI_SIGNING_KEY=$key scripts/apt-repository.sh "$@" >/dev/null
}

key=$(make_throwaway_key "$work/keys" 'repository test <repository@invalid>')
echo 'digest-algo SHA1' >"$work/keys/gpg.conf"
GNUPGHOME=$work/keys gpg --batch --quiet --export "$key" >"$work/key.gpg"
package 1.0.0 first "$work/tribonacci_1.0.0_amd64.deb"
package 1.0.1 second "$work/tribonacci_1.0.1_amd64.deb"
package 1.0.1 changed "$work/renamed.deb"
package 1.0.0 first "$work/tribonacci_1.0.0_i386.deb" i386

repo="$work/the site/apt"  # a path with a space, as a site may have
publish "$repo" "$work/tribonacci_1.0.0_amd64.deb" || fail "the first publication fails"
inrelease=$(cat "$repo/dists/stable/InRelease")
for field in 'Hash: SHA512' 'Suite: stable' 'Codename: stable' 'Components: main'; do
  grep -qx "$field" <<<"$inrelease" || fail "InRelease does not say $field"
done
date=$(date -u -d "$(sed -n 's/^Date: //p' <<<"$inrelease")" +%s)
until=$(date -u -d "$(sed -n 's/^Valid-Until: //p' <<<"$inrelease")" +%s)
[ $(($(date +%s) - date)) -lt 86400 ] && [ "$until" -gt "$(date +%s)" ] ||
  fail "InRelease is dated $date and valid until $until, not now and after it"
verifies "$repo" "the new repository does not verify"
passed "a new repository is dists/stable, main, over SHA-512, verifiable, dated now, valid after"

# The agent the caller had running is left to it; one that the publication started, ended.
agent_runs || fail "a publication ended the agent that its caller had running"
GNUPGHOME=$work/keys stop_agent
sleep 1  # a later publication is dated later, to the second
publish "$repo" || fail "signing the repository again without an agent running fails"
! agent_runs || fail "the agent that a publication started outlives it"
start_agent "$work/keys"
passed "a publication ends the gpg agent it started, and leaves the caller's running"

cp -a "$work/the site" "$work/copy"
sleep 1  # a later publication is dated later, to the second
publish "$work/copy/apt" "$work/tribonacci_1.0.1_amd64.deb" "$work/tribonacci_1.0.0_i386.deb" ||
  fail "publishing 1.0.1 for amd64 and 1.0.0 for i386 fails"
listed=$(cat "$work/copy/apt/dists/stable/main/binary-amd64/Packages")
grep -qx 'Version: 1.0.1' <<<"$listed" && ! grep -qx 'Version: 1.0.0' <<<"$listed" ||
  fail "the copy does not serve 1.0.1 in 1.0.0's place: $listed"
verifies "$work/copy/apt" "the repository with 1.0.1 does not verify"
passed "1.0.1 published into a copy of the 1.0.0 repository is served there"

repo=$work/copy/apt
before=$(state "$repo")
if GNUPGHOME=$work/keys scripts/apt-repository.sh "$repo" "$work/renamed.deb" >/dev/null 2>&1; then
  fail "a publication without the key passes"
fi
if GNUPGHOME=$work/keys TRIBONACCI_SIGNING_KEY=0123456789ABCDEF0123456789ABCDEF01234567 \
  scripts/apt-repository.sh "$repo" >/dev/null 2>&1; then
  fail "a publication with a key that GNUPGHOME does not hold passes"
fi
if publish "$repo" "$work/renamed.deb" 2>/dev/null; then
  fail "a changed 1.0.1 amd64 package under another name is taken"
fi
if publish "$repo" "$work/tribonacci_1.0.0_amd64.deb" 2>"$work/older.err"; then
  fail "publishing 1.0.0 into the repository of 1.0.1 (and of 1.0.0 for i386) passes, though" \
    "the suite keeps 1.0.1 for amd64"
fi
grep -q 'tribonacci_1.0.0_amd64.deb is not taken' "$work/older.err" ||
  fail "publishing 1.0.0 beside 1.0.1 did not say it is not taken: $(cat "$work/older.err")"
another=$(make_throwaway_key "$work/keys" 'repository test <repository@invalid>')
if GNUPGHOME=$work/keys TRIBONACCI_SIGNING_KEY=$another scripts/apt-repository.sh "$repo" \
  >/dev/null 2>&1; then
  fail "a publication signed by another key than the repository's passes"
fi
[ "$(state "$repo")" = "$before" ] || fail "a failed publication changed the repository"
[ -z "$(find "$work/copy" -mindepth 1 -maxdepth 1 -name '.apt.*')" ] ||
  fail "a failed publication left its work beside the repository"
verifies "$repo" "after the failed publications the repository does not verify"
passed "no key, a key not held, another key, a changed package under another name, or an" \
  "older version than the suite's: refused, the repository as it was"

sleep 1
publish "$repo" || fail "signing the repository again fails"
again=$(date -u -d "$(sed -n 's/^Date: //p' "$repo/dists/stable/Release")" +%s)
[ "$again" -gt "$date" ] || fail "the repository signed again is not dated later"
verifies "$repo" "the repository signed again does not verify"
passed "without a package, the repository is signed again, dated later"

keyring_package 1.0.2 "$key" "$another"
sleep 1
publish "$repo" "$work/tribonacci-archive-keyring_1.0.2_all.deb" ||
  fail "publishing a keyring package that holds the next key fails"
sleep 1
GNUPGHOME=$work/keys TRIBONACCI_SIGNING_KEY=$another scripts/apt-repository.sh "$repo" \
  >/dev/null || fail "the next key, which the repository's keyring package holds, cannot sign it"
GNUPGHOME=$work/keys gpg --batch --quiet --export "$another" >"$work/another.gpg"
gpgv --keyring "$work/another.gpg" "$repo/dists/stable/InRelease" >/dev/null 2>&1 ||
  fail "the repository signed by the next key does not verify with it"
third=$(make_throwaway_key "$work/keys" 'repository test <repository@invalid>')
before=$(state "$repo")
if GNUPGHOME=$work/keys TRIBONACCI_SIGNING_KEY=$third scripts/apt-repository.sh "$repo" \
  >/dev/null 2>&1; then
  fail "a key that the repository's keyring package does not hold signs it"
fi
[ "$(state "$repo")" = "$before" ] || fail "a refused key changed the repository"
# The keyring package of 1.0.3 holds the next key revoked, as after a loss; the secret of
# the revoked key, without the revocation, is still in the signer's GNUPGHOME.
mkdir -m 700 "$work/revoked"
start_agent "$work/revoked"  # in the test's group: gpg's own would be a daemon of its own
GNUPGHOME=$work/keys gpg --batch --quiet --export "$key" "$another" >"$work/both.gpg"
GNUPGHOME=$work/revoked gpg --batch --quiet --import "$work/both.gpg"
sed 's/^:-----/-----/' "$work/keys/openpgp-revocs.d/$another.rev" >"$work/another.rev"
GNUPGHOME=$work/revoked gpg --batch --quiet --import "$work/another.rev"
GNUPGHOME=$work/revoked gpg --batch --quiet --export "$key" "$another" >"$work/revoked.gpg"
keyring_package 1.0.3 "$key"
cp "$work/revoked.gpg" "$work/keyring-1.0.3/usr/share/keyrings/tribonacci-archive-keyring.gpg"
dpkg-deb --root-owner-group --build "$work/keyring-1.0.3" \
  "$work/tribonacci-archive-keyring_1.0.3_all.deb" >/dev/null
sleep 1
publish "$repo" "$work/tribonacci-archive-keyring_1.0.3_all.deb" ||
  fail "publishing the keyring package with the next key revoked fails"
before=$(state "$repo")
sleep 1
if GNUPGHOME=$work/keys TRIBONACCI_SIGNING_KEY=$another scripts/apt-repository.sh "$repo" \
  >/dev/null 2>&1; then
  fail "a key that the repository's keyring package holds revoked signs it"
fi
[ "$(state "$repo")" = "$before" ] || fail "a refused key changed the repository"
passed "once the repository's keyring package holds the next key, the next key signs it; a" \
  "key it does not hold, or holds revoked, does not"

mkdir "$work/foreign"
echo "someone's notes" >"$work/foreign/notes.txt"
if publish "$work/foreign" "$work/tribonacci_1.0.0_amd64.deb" 2>/dev/null; then
  fail "a folder with someone's notes is published into"
fi
[ "$(ls -A "$work/foreign")" = notes.txt ] || fail "the refused folder changed"
passed "a folder that holds anything else is refused and left alone"

if [ "$failures" -gt 0 ]; then
  echo "apt_repository_test: $failures failures" >&2
  exit 1
fi
echo "apt_repository_test: all passed"
