#!/usr/bin/env bash
# Tests of scripts/work.sh:
#   - ends_with_signals, in a small script of the test's own started in a process group of
#     its own as a terminal starts a command: Ctrl-C (an INT to the whole group) ends it, its
#     exit trap run, with status 130, and ends what it started in the background too, which
#     ignores INT; a TERM to such a script that is not its group's first, the test its
#     caller, ends it and what it started with 143 and leaves the caller running;
#   - such a script ends only once what it started below it has done its own clean-up;
#   - swap_in swaps a finished folder in, the earlier removed, moves one in where there was
#     none, and leaves the folder as it was when it fails; by renameat2's exchange, and by
#     two renames where a file system cannot exchange.
#
#   tests/scripts/work_test.sh
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
set -euo pipefail
cd "$(dirname "$0")/../.."
source tests/scripts/testing.sh
work=$(mktemp -d)
leg=
trap '[ -z "$leg" ] || kill -KILL -- -"$leg" 2>/dev/null || true; rm -rf "$work"' EXIT

cat >"$work/leg.sh" <<SCRIPT
set -euo pipefail
source "$PWD/scripts/work.sh"
trap 'echo ended >"$work/ended"' EXIT
ends_with_signals
sleep 300 &
touch "$work/started"
wait
SCRIPT
# In a process group of its own, and with INT as a terminal leaves it: the default, which a
# job in the background of a script does not have.
start_in_group bash "$work/leg.sh"
leg=$group
for _ in $(seq 100); do
  [ ! -e "$work/started" ] || break
  sleep 0.1
done
kill -INT -- -"$leg"
! outlived "$leg" 10 || fail "the leg, or what it started, outlives its Ctrl-C by 10 s"
status=0
wait "$leg" || status=$?
[ "$status" -eq 130 ] || fail "the leg exits $status after Ctrl-C, not 130"
[ -e "$work/ended" ] || fail "the leg's exit trap did not run"
leg=
[ "$failures" -gt 0 ] ||
  echo "ok: Ctrl-C ends the leg with 130, its exit trap run, and what it started beside"

# TERM to the same script in this test's own group, as a make or CI script without job
# control starts one: the script and what it started end, this test goes on.
# Starts script $1 in this test's group, and once it has started sends it a TERM; leaves in
# status how it ended, and in sleeper what it had started.
termed() {
  bash "$1" &
  leg=$!
  for _ in $(seq 100); do
    [ ! -e "$work/started" ] || break
    sleep 0.1
  done
  sleeper=$(cat "/proc/$leg/task/$leg/children" 2>/dev/null || true)
  kill -TERM "$leg"
  status=0
  wait "$leg" || status=$?
  leg=
}
before=$failures
rm -f "$work/started" "$work/ended"
termed "$work/leg.sh"
[ "$status" -eq 143 ] || fail "a TERM to a script not first in its group: it exits $status, not 143"
[ -e "$work/ended" ] || fail "a TERM to a script not first in its group: its exit trap did not run"
for pid in $sleeper; do
  ! kill -0 "$pid" 2>/dev/null || fail "a TERM to a script not first in its group left $pid running"
done
[ "$failures" -gt "$before" ] ||
  echo "ok: a TERM to a script that is not its group's first ends it and what it started, and not its caller"

# A TERM to a script whose grandchild takes a while over its own clean-up: the script ends
# only after it, as a leg must before its TMPDIR is judged.
cat >"$work/slow.sh" <<SCRIPT
set -euo pipefail
source "$PWD/scripts/work.sh"
ends_with_signals
(bash -c 'trap "sleep 1; touch $work/cleaned; exit 143" TERM; touch $work/started; sleep 300 & wait'
  true) &
wait
SCRIPT
rm -f "$work/started" "$work/cleaned"
termed "$work/slow.sh"
[ "$status" -eq 143 ] || fail "a TERM to a script whose grandchild cleans up slowly: it exits $status"
[ -e "$work/cleaned" ] || fail "a TERM to a script ends it before what it started has cleaned up"
passed "a TERM to a script ends it only once what it started has cleaned up"

# Fails unless swap_in, with python3 $1 (the system's, or a stand-in), puts the new
# folders in place, or, when the new one is missing, leaves DIR as it was; $2 names the case.
swaps() {
  local case=$work/$2 status=0
  mkdir -p "$case/new" "$case/dir" "$case/first" "$case/bin"
  echo new >"$case/new/file"
  echo earlier >"$case/dir/file"
  echo first >"$case/first/file"
  [ "$1" = system ] || printf '#!/bin/sh\ncat >/dev/null\nexit %s\n' "$1" >"$case/bin/python3"
  chmod +x "$case/bin/python3" 2>/dev/null || true
  (PATH=$case/bin:$PATH && source scripts/work.sh && swap_in "$case/new" "$case/dir" &&
    swap_in "$case/first" "$case/made") || fail "$2: swap_in fails"
  [ "$(cat "$case/dir/file")" = new ] && [ "$(cat "$case/made/file")" = first ] ||
    fail "$2: swap_in did not put the new folders in place"
  (PATH=$case/bin:$PATH && source scripts/work.sh && swap_in "$case/missing" "$case/dir") \
    2>/dev/null || status=$?
  [ "$status" -ne 0 ] && [ "$(cat "$case/dir/file")" = new ] ||
    fail "$2: a failed swap_in (status $status) did not leave the folder as it was"
  [ -z "$(find "$case" -mindepth 1 -maxdepth 1 ! -name dir ! -name made ! -name bin)" ] ||
    fail "$2: swap_in left a folder behind: $(ls -A "$case")"
}
swaps system exchange
swaps 3 renames  # a file system without the exchange
[ "$failures" -gt 0 ] || echo "ok: swap_in swaps a folder in, the earlier gone, moves one" \
  "in where none was, and a failed one leaves the folder as it was, by the exchange or by" \
  "two renames"

[ "$failures" -eq 0 ] || exit 1
echo "work_test: all passed"
