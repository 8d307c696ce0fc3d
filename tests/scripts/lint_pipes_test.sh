#!/usr/bin/env bash
# Tests of scripts/lint-pipes.sh on a table of pipes: those whose reader may stop early must
# be reported, each at the line where its pipe starts, and the others not.
#
#   tests/scripts/lint_pipes_test.sh
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
set -euo pipefail
cd "$(dirname "$0")/../.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Reported: each line a pipe whose reader stops early, or the first of one that goes on.
cat >"$work/early.sh" <<'SCRIPT'
cppcheck --help | grep -q -- --check-level
apt-get indextargets | grep -v x | grep -m1 '/debian/$'
oldest=$(grep -oE 'x' README.md | head -n 1)
tar -xzOf t | cmp -s - p
awk '{ print $2 }' f | LC_ALL=C sort -c
tr -d x <f | awk 'length > 80 { print NR; exit }'
x=$(cmd | grep -E -q pat)
cmd | timeout 5 grep -F -x -q pat
cmd | sed '/a/{p;q}'
cmd | sed 5q
cmd | read first
cmd |
  grep -q pat
cmd \
  | head
SCRIPT
# Not reported: a reader that reads all, or no pipe at all.
cat >"$work/whole.sh" <<'SCRIPT'
out=$(cppcheck --help); grep -q -- --check-level <<<"$out"
[ -e f ] || cmp -s a b
[ -e f ] ||
  cmp -s a b
cmd | while read -r line; do :; done
cmd | grep -v pat | sort -u
cmd | sed 's/x/q/'
cmd | awk 'length > 80 && !w { w = NR } END { print w }'
tar -c . | gzip -9n >f
cmd | headers
SCRIPT

status=0
scripts/lint-pipes.sh "$work/early.sh" 2>"$work/early.err" || status=$?
reported=$(sed -n 's/^[^:]*early\.sh:\([0-9]*\):.*/\1/p' "$work/early.err" | paste -sd ' ')
failures=0
if [ "$status" -eq 0 ] || [ "$reported" != "1 2 3 4 5 6 7 8 9 10 11 12 14" ]; then
  echo "FAIL: lint-pipes.sh reports lines '$reported' (status $status), not 1-12 and 14" >&2
  failures=1
fi
if ! scripts/lint-pipes.sh "$work/whole.sh" 2>"$work/whole.err"; then
  echo "FAIL: lint-pipes.sh reports pipes that read all:" >&2
  cat "$work/whole.err" >&2
  failures=1
fi
[ "$failures" -eq 0 ] || exit 1
echo "lint_pipes_test: all passed"
