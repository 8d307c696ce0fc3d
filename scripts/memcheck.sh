#!/usr/bin/env bash
# Runs PROGRAM under valgrind's memcheck on a table of inputs, and each TEST program (a unit
# test, no input) once, and fails unless each run ends with the status it must have and
# memcheck finds no error and no block left unreleased at exit. The program's statuses: 0 for
# an index, 1 for input that holds none and for an index out of range. A run that ends any
# other way (a crash ends valgrind with 128 + the signal's number, memcheck's findings with
# 99) fails, saying what it ended with.
#
#   scripts/memcheck.sh PROGRAM [TEST...]
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 PROGRAM [TEST...]" >&2; exit 2; }
program=$1
shift
memcheck=(valgrind -q --leak-check=full --show-leak-kinds=all --errors-for-leak-kinds=all
  --error-exitcode=99)
failures=0

# Runs the command after $1 and $2 under memcheck with input $1 (none when $1 is -), and
# records a failure unless it ends with status $2.
expect() {
  local input=$1 want=$2 status=0
  shift 2
  if [ "$input" = - ]; then
    "${memcheck[@]}" "$@" </dev/null >/dev/null || status=$?
  else
    printf '%s\n' "$input" | "${memcheck[@]}" "$@" >/dev/null || status=$?
  fi
  if [ "$status" -eq "$want" ]; then
    echo "memcheck: ${*##*/} on '$input': status $status, as it must"
    return
  fi
  case "$status" in
    99) echo "memcheck: ${*##*/} on '$input': memcheck found errors" >&2 ;;
    12[89] | 1[3-9][0-9]) echo "memcheck: ${*##*/} on '$input': ended by signal" \
      "$((status - 128)), status $status, not $want" >&2 ;;
    *) echo "memcheck: ${*##*/} on '$input': status $status, not $want" >&2 ;;
  esac
  failures=$((failures + 1))
}

while read -r input want; do
  expect "$input" "$want" "$program"
done <<'TABLE'
5 0
2147483647 0
1000000000 0
-7 0
abc 1
2147483648 1
TABLE
expect "" 1 "$program"
for test in "$@"; do expect - 0 "$test"; done
[ "$failures" -eq 0 ] || { echo "memcheck: $failures runs failed" >&2; exit 1; }
