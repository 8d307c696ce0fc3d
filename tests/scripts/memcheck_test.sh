#!/usr/bin/env bash
# Tests of scripts/memcheck.sh on small programs made here that answer its table of inputs
# as the program does, but for one fault each: the one without a fault passes; one that
# crashes, one that leaks and one that exits 0 where it must fail are each refused, saying
# how the run ended.
#
#   tests/scripts/memcheck_test.sh
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
set -euo pipefail
cd "$(dirname "$0")/../.."
source tests/scripts/testing.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Builds the program $1 from the C statements $2, run once the input's line is in `line`
# and `bad` says whether the program must fail on it.
program() {
  cat >"$work/$1.c" <<C
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
int main(void) {
  char line[64] = "";
  if (!fgets(line, sizeof line, stdin)) line[0] = 0;
  line[strcspn(line, "\\n")] = 0;
  int bad = !*line || !strcmp(line, "abc") || !strcmp(line, "2147483648");
  $2
  return bad;
}
C
  cc -g -O0 -o "$work/$1" "$work/$1.c"
}

program sound ''
program crashes 'if (!bad) return *(volatile int *)0;'
program leaks 'if (!bad) { char *p = malloc(16); p[0] = 1; p = 0; }'
program never_fails 'bad = 0;'

# Fails unless scripts/memcheck.sh on program $1 passes (when $2 is pass) or fails saying $2.
judged() {
  local status=0
  scripts/memcheck.sh "$work/$1" >"$work/$1.out" 2>&1 || status=$?
  if [ "$2" = pass ]; then
    [ "$status" -eq 0 ] || fail "memcheck.sh refuses $1: $(cat "$work/$1.out")"
  elif [ "$status" -eq 0 ]; then
    fail "memcheck.sh passes $1"
  else
    grep -qF "$2" "$work/$1.out" || fail "memcheck.sh on $1 does not say '$2': $(cat "$work/$1.out")"
  fi
}

judged sound pass
judged crashes "ended by signal 11, status 139, not 0"
judged leaks "memcheck found errors"
judged never_fails "status 0, not 1"

[ "$failures" -eq 0 ] || exit 1
echo "memcheck_test: all passed"
