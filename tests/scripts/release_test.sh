#!/usr/bin/env bash
# Tests of scripts/release.sh that build nothing: it refuses a folder holding a file it does
# not make, and one that another release is writing into, and leaves both as they were; and
# it refuses a tree whose debian/changelog is of another upstream version than
# project(VERSION), naming both.
#
#   tests/scripts/release_test.sh
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
set -euo pipefail
cd "$(dirname "$0")/../.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# Records a failed check.
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Fails unless release.sh refuses folder $1, saying $2, and leaves its files as they were and
# no work folder of its own behind.
refuses() {
  local before folders
  before=$(cd "$1" && sha256sum -- *)
  folders=$(find . -maxdepth 1 -name 'build-dist.*')
  if scripts/release.sh --allow-dirty "$1" >/dev/null 2>"$work/refused.err"; then
    fail "release.sh wrote into $1"
  fi
  grep -qF "$2" "$work/refused.err" || fail "release.sh did not say '$2': $(cat "$work/refused.err")"
  [ "$(cd "$1" && sha256sum -- *)" = "$before" ] || fail "release.sh changed $1"
  [ "$(find . -maxdepth 1 -name 'build-dist.*')" = "$folders" ] || fail "release.sh left a work folder"
}

foreign=$work/not-a-release
mkdir "$foreign"
echo "someone's notes" >"$foreign/notes.txt"
echo "an earlier SHA256SUMS" >"$foreign/SHA256SUMS"
refuses "$foreign" "refusing to write into $foreign: it holds notes.txt"
echo "ok: a folder with a file of someone else's is refused and left alone"

busy=$work/being-written
mkdir "$busy"
echo "an earlier SHA256SUMS" >"$busy/SHA256SUMS"
flock "$busy" bash -c "$(declare -f refuses fail); work='$work'; failures=0
  refuses '$busy' 'another release is writing into $busy'; exit \$failures" || failures=$((failures + 1))
echo "ok: a folder that another release holds is refused and left alone"

# A copy of the tree, not a checkout, whose debian/changelog's newest entry is of 9.9.9.
tree=$work/tree
mkdir "$tree"
git ls-files -z | xargs -0 tar -c | tar -x -C "$tree"
sed -i '1s/^tribonacci ([^)]*)/tribonacci (9.9.9-1)/' "$tree/debian/changelog"
mkdir "$work/out"
if "$tree/scripts/release.sh" "$work/out" >/dev/null 2>"$work/version.err"; then
  fail "release.sh releases a tree whose debian/changelog is of 9.9.9"
fi
version=$(sed -n 's/^project(tribonacci VERSION \([^ )]*\).*/\1/p' CMakeLists.txt)
grep -qF "debian/changelog's newest entry, 9.9.9-1, is of upstream version 9.9.9, but" \
  "$work/version.err" && grep -qF "project(VERSION) in CMakeLists.txt says $version" \
  "$work/version.err" || fail "release.sh did not name both versions: $(cat "$work/version.err")"
[ -z "$(ls -A "$work/out")" ] || fail "release.sh wrote into its folder before refusing"
echo "ok: a debian/changelog of another upstream version is refused, naming both files"

if [ "$failures" -gt 0 ]; then
  echo "release_test: $failures failures" >&2
  exit 1
fi
echo "release_test: all passed"
