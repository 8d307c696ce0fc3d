#!/usr/bin/env bash
# Tests of scripts/beside.sh on a small leg of its own, started in a process group of its own
# as a terminal starts a command:
#   - Ctrl-C (an INT to the whole group) ends the leg, its exit trap run, with status 130,
#     and ends what it started in the background too, which ignores INT;
#   - put_in_place swaps a finished folder in, the earlier removed, and moves one in where
#     there was none.
#
#   tests/scripts/beside_test.sh
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
set -euo pipefail
cd "$(dirname "$0")/../.."
work=$(mktemp -d)
leg=
trap '[ -z "$leg" ] || kill -KILL -- -"$leg" 2>/dev/null || true; rm -rf "$work"' EXIT
failures=0

# Records a failed check.
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

cat >"$work/leg.sh" <<SCRIPT
set -euo pipefail
source "$PWD/scripts/beside.sh"
logs='$work'
trap 'echo ended >"\$logs/ended"' EXIT
end_with_signals
beside sleeper sleep 300
touch "\$logs/started"
sleep 300
SCRIPT
set -m  # the leg in a process group of its own, as from a terminal
env -u TRIBONACCI_GROUP bash "$work/leg.sh" &
leg=$!
set +m
for _ in $(seq 100); do
  [ ! -e "$work/started" ] || break
  sleep 0.1
done
kill -INT -- -"$leg"
for _ in $(seq 100); do
  pgrep -g "$leg" >/dev/null || break
  sleep 0.1
done
! pgrep -a -g "$leg" || fail "the leg, or what it started, outlives its Ctrl-C by 10 s"
kill -KILL -- -"$leg" 2>/dev/null || true
status=0
wait "$leg" || status=$?
[ "$status" -eq 130 ] || fail "the leg exits $status after Ctrl-C, not 130"
[ -e "$work/ended" ] || fail "the leg's exit trap did not run"
leg=
echo "ok: Ctrl-C ends the leg with 130, its exit trap run, and what it started beside"

mkdir -p "$work/new" "$work/dir" "$work/first"
echo new >"$work/new/file"
echo earlier >"$work/dir/file"
echo first >"$work/first/file"
(source scripts/beside.sh && put_in_place "$work/new" "$work/dir" &&
  put_in_place "$work/first" "$work/made")
[ "$(cat "$work/dir/file")" = new ] && [ "$(cat "$work/made/file")" = first ] ||
  fail "put_in_place did not put the new folders in place"
[ -z "$(find "$work" -maxdepth 1 \( -name 'new' -o -name 'first' -o -name '.dir.*' \))" ] ||
  fail "put_in_place left a folder behind: $(ls -A "$work")"
echo "ok: put_in_place swaps a folder in, the earlier gone, and moves one in where none was"

[ "$failures" -eq 0 ] || exit 1
echo "beside_test: all passed"
