#!/usr/bin/env bash
# Tests that a check interrupted while a Debian tool has its system unpacked leaves nothing
# of that system: each check of the table below is started in a process group of its own, as
# a terminal starts a command, in a TMPDIR of the test's, and signalled once the tool's
# system is there (its usr/ unpacked); it must end with 128 + the signal's number, nothing
# of its group may still run, and its TMPDIR may hold logs only (*.log, sbuild's *.build).
#
#   tests/scripts/interrupt_test.sh DIR     (DIR: a release folder, as the package leg makes)
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
set -euo pipefail
[ $# -eq 1 ] && [ -d "$1" ] || { echo "usage: $0 DIR" >&2; exit 2; }
source "$(dirname "$0")/../../scripts/work.sh"
dist=  # set by absolute
absolute dist "$1"
cd "$(dirname "$0")/../.."
source tests/scripts/testing.sh
source scripts/work.sh
work=$(mktemp -d)
chmod 711 "$work"
group=
trap '[ -z "$group" ] || kill -KILL -- -"$group" 2>/dev/null || true; remove_tree "$work"' EXIT

# Runs the command after $1 to $3 in a process group of its own and a TMPDIR of the case's,
# sends signal $2 to the group (Ctrl-C's way) or, when $3 is leader, to the command alone,
# once a folder named $1 with a usr/ in it is in that TMPDIR; then checks what is left.
interrupted() {
  local tool=$1 signal=$2 to=$3 tmp status=0 number left
  shift 3
  tmp=$(mktemp -d "$work/case.XXXXXX")
  chmod 711 "$tmp"
  TMPDIR=$tmp start_in_group "$@" >"$tmp/check.log" 2>&1
  for _ in $(seq 1800); do
    [ -z "$(find "$tmp" -path "*/$tool/usr" -print -quit 2>/dev/null)" ] || break
    kill -0 "$group" 2>/dev/null || break
    sleep 0.1
  done
  if ! kill -0 "$group" 2>/dev/null; then
    fail "$* ended before $tool unpacked a system: $(tail -n 5 "$tmp/check.log")"
    group=
    return
  fi
  if [ "$to" = group ]; then kill -s "$signal" -- -"$group"; else kill -s "$signal" "$group"; fi
  wait "$group" || status=$?
  ! outlived "$group" 30 || fail "$signal to the $to of $*: its processes outlive it by 30 s"
  group=
  number=$(kill -l "$signal")
  [ "$status" -eq $((128 + number)) ] || fail "$signal to the $to of $*: it exits $status"
  left=$(find "$tmp" -mindepth 1 ! -type d ! -name '*.log' ! -name '*.build' -printf '%P\n')
  [ -z "$left" ] || fail "$signal to the $to of $*: it leaves $(head -n 5 <<<"$left")"
  left=$(find "$tmp" -mindepth 1 -type d \( -name 'tmp.sbuild.*' -o -name 'mmdebstrap.*' \) -printf '%P\n')
  [ -z "$left" ] || fail "$signal to the $to of $*: it leaves the system $left"
  [ "$failures" -gt 0 ] || echo "ok: $signal to the $to of ${*##*/} while $tool's system is unpacked: only logs are left"
}

interrupted 'tmp.sbuild.*' INT group scripts/check-debian.sh --part policy "$dist"
interrupted 'mmdebstrap.*' TERM leader scripts/rebuilder.sh "$dist"
interrupted 'tmp.sbuild.*' HUP leader scripts/check-debian.sh --part edits "$dist"

[ "$failures" -eq 0 ] || exit 1
echo "interrupt_test: all passed"
