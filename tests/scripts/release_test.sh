#!/usr/bin/env bash
# Tests of scripts/release.sh's care for what it is given, in a scratch folder:
#   - it refuses a folder holding a file it does not make, and one that another release is
#     writing into, and leaves both as they were;
#   - it refuses a tree whose debian/changelog is of another upstream version than
#     project(VERSION), naming both, before it writes anything;
#   - --help is no folder;
#   - a re-run into a release's folder that fails, or is interrupted, leaves that release's
#     files and sums as they were, and nothing of its own beside them.
# The last makes one release, from a copy of the tree.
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

# Prints the files of folder $1 and their sums, and what else its parent holds.
state() {
  (cd "$1" && find . -type f -print0 | sort -z | xargs -0 sha256sum)
  ls -A "$(dirname "$1")"
}

# Fails unless release.sh of tree $1 refuses folder $2, saying $3, and leaves its files as they
# were and no work folder of its own behind.
refuses() {
  local before folders
  before=$(state "$2")
  folders=$(find "$1" -maxdepth 1 -name 'build-dist.*')
  if "$1/scripts/release.sh" --allow-dirty "$2" >/dev/null 2>"$work/refused.err"; then
    fail "release.sh wrote into $2"
  fi
  grep -qF "$3" "$work/refused.err" || fail "release.sh did not say '$3': $(cat "$work/refused.err")"
  [ "$(state "$2")" = "$before" ] || fail "release.sh changed $2 or what is beside it"
  [ "$(find "$1" -maxdepth 1 -name 'build-dist.*')" = "$folders" ] ||
    fail "release.sh left a work folder"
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
echo "an earlier SHA256SUMS" >"$work/foreign/not-a-release/SHA256SUMS"
refuses "$tree" "$work/foreign/not-a-release" \
  "refusing to write into $work/foreign/not-a-release: it holds notes.txt"
echo "ok: a folder with a file of someone else's is refused and left alone"

busy=$work/busy/being-written
mkdir -p "$busy"
echo "an earlier SHA256SUMS" >"$busy/SHA256SUMS"
flock "$busy" bash -c "$(declare -f refuses state fail); work='$work'; failures=0
  refuses '$tree' '$busy' 'another release is writing into $busy'; exit \$failures" ||
  failures=$((failures + 1))
echo "ok: a folder that another release holds is refused and left alone"

mkdir "$work/help"
(cd "$work/help" && "$tree/scripts/release.sh" --help) >/dev/null 2>"$work/help.err" ||
  fail "release.sh --help fails"
grep -q '^usage: ' "$work/help.err" || fail "release.sh --help gives no usage"
[ -z "$(ls -A "$work/help")" ] || fail "release.sh --help made $(ls -A "$work/help")"
echo "ok: --help gives the usage and makes no folder"

copy_tree "$work/other-version"
sed -i '1s/^tribonacci ([^)]*)/tribonacci (9.9.9-1)/' "$work/other-version/debian/changelog"
mkdir -p "$work/version/out"
if "$work/other-version/scripts/release.sh" "$work/version/out" >/dev/null 2>"$work/version.err"; then
  fail "release.sh releases a tree whose debian/changelog is of 9.9.9"
fi
version=$(sed -n 's/^project(tribonacci VERSION \([^ )]*\).*/\1/p' CMakeLists.txt)
grep -qF "debian/changelog's newest entry, 9.9.9-1, is of upstream version 9.9.9, but" \
  "$work/version.err" && grep -qF "project(VERSION) in CMakeLists.txt says $version" \
  "$work/version.err" || fail "release.sh did not name both versions: $(cat "$work/version.err")"
[ "$(ls -A "$work/version")" = out ] && [ -z "$(ls -A "$work/version/out")" ] ||
  fail "release.sh wrote beside or into its folder before refusing: $(ls -AR "$work/version")"
echo "ok: a debian/changelog of another upstream version is refused, naming both files"

release=$work/releases/dist
"$tree/scripts/release.sh" "$release" >"$work/first.log" 2>&1 ||
  { cat "$work/first.log" >&2; fail "the first release fails"; }
before=$(state "$release")
[ -n "$(find "$release" -name 'tribonacci_*.deb')" ] || fail "the first release made no .deb"

copy_tree "$work/broken"
echo 'this is no C++' >>"$work/broken/src/main.cpp"
if "$work/broken/scripts/release.sh" "$release" >"$work/broken.log" 2>&1; then
  fail "a release with a broken build passes"
fi
[ "$(state "$release")" = "$before" ] || fail "a failed re-run changed the release or beside it"
echo "ok: a failed re-run leaves the release's files and sums as they were"

# As from a terminal: a background job would start with INT ignored, which no trap undoes.
setsid env --default-signal=INT "$tree/scripts/release.sh" "$release" >"$work/interrupted.log" 2>&1 &
pid=$!
for _ in $(seq 600); do
  [ -z "$(find "$tree" -maxdepth 2 -path '*/build-dist.*/release-linux32.log')" ] || break
  sleep 0.1
done
kill -INT -- -"$pid"
status=0
wait "$pid" || status=$?
for _ in $(seq 300); do
  pgrep -g "$pid" >/dev/null || break
  sleep 0.1
done
[ "$status" -eq 130 ] || fail "an interrupted re-run exits $status, not 130"
[ "$(state "$release")" = "$before" ] || fail "an interrupted re-run changed the release or beside it"
echo "ok: an interrupted re-run exits 130 and leaves the release's files and sums as they were"

if [ "$failures" -gt 0 ]; then
  echo "release_test: $failures failures" >&2
  exit 1
fi
echo "release_test: all passed"
