#!/usr/bin/env bash
# Tests of scripts/beside.sh on a small leg of its own, started in a process group of its own
# as a terminal starts a command:
#   - Ctrl-C (an INT to the whole group) ends the leg, its exit trap run, with status 130,
#     and ends what it started in the background too, which ignores INT;
#   - put_in_place swaps a finished folder in, the earlier removed, moves one in where there
#     was none, and leaves the folder as it was when it fails; by renameat2's exchange, and
#     by two renames where a file system cannot exchange.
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
# In a process group of its own, and with INT as a terminal leaves it: the default, which a
# job in the background of a script does not have.
set -m
env -u TRIBONACCI_GROUP --default-signal=INT bash "$work/leg.sh" &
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
[ "$failures" -gt 0 ] ||
  echo "ok: Ctrl-C ends the leg with 130, its exit trap run, and what it started beside"

# Fails unless put_in_place, with python3 $1 (the system's, or a stand-in), puts the new
# folders in place, or, when the new one is missing, leaves DIR as it was; $2 names the case.
swaps() {
  local case=$work/$2 status=0
  mkdir -p "$case/new" "$case/dir" "$case/first" "$case/bin"
  echo new >"$case/new/file"
  echo earlier >"$case/dir/file"
  echo first >"$case/first/file"
  [ "$1" = system ] || printf '#!/bin/sh\ncat >/dev/null\nexit %s\n' "$1" >"$case/bin/python3"
  chmod +x "$case/bin/python3" 2>/dev/null || true
  (PATH=$case/bin:$PATH && source scripts/beside.sh && put_in_place "$case/new" "$case/dir" &&
    put_in_place "$case/first" "$case/made") || fail "$2: put_in_place fails"
  [ "$(cat "$case/dir/file")" = new ] && [ "$(cat "$case/made/file")" = first ] ||
    fail "$2: put_in_place did not put the new folders in place"
  (PATH=$case/bin:$PATH && source scripts/beside.sh && put_in_place "$case/missing" "$case/dir") \
    2>/dev/null || status=$?
  [ "$status" -ne 0 ] && [ "$(cat "$case/dir/file")" = new ] ||
    fail "$2: a failed put_in_place (status $status) did not leave the folder as it was"
  [ -z "$(find "$case" -mindepth 1 -maxdepth 1 ! -name dir ! -name made ! -name bin)" ] ||
    fail "$2: put_in_place left a folder behind: $(ls -A "$case")"
}
swaps system exchange
swaps 3 renames  # a file system without the exchange
[ "$failures" -gt 0 ] || echo "ok: put_in_place swaps a folder in, the earlier gone, moves one" \
  "in where none was, and a failed one leaves the folder as it was, by the exchange or by" \
  "two renames"

[ "$failures" -eq 0 ] || exit 1
echo "beside_test: all passed"
