#!/usr/bin/env bash
# Tests of scripts/lint-pipes.py on a table of pipes: those whose reader may stop early must
# be reported, each at the line where its pipe starts, and the others not; and with no file
# named, outside a git checkout, it fails instead of checking nothing.
#
#   tests/scripts/lint_pipes_test.sh
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
set -euo pipefail
cd "$(dirname "$0")/../.."
source tests/scripts/testing.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Reported: each line a pipe whose reader stops early, or the first of one that goes on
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
cmd | grep 5 -q
cmd | sed '/5/Q'
cmd |& grep -q pat
cmd | timeout 5s grep -q pat
cmd | command grep -q pat
cmd | perl -ne 'print; exit'
cmd | env -u X LC_ALL=C grep -l pat
cmd | grep --quiet pat
f() { cmd | grep -q pat; }
cmd | taskset -c 0 head -n 1
cmd | runuser -u builder -- grep -q pat
cmd | { read -r first; grep -q pat; }
cmd | (cat >/dev/null; head -n 1)
cmd | awk -F : '{ exit }'
cmd | awk -v n=1 'NR == n { print; exit }'
cmd | taskset 1 head -c 10
cmd | { read -r a && grep -q x; }
cmd | { grep -q x || echo none; }
cmd | taskset --cpu-list=2-4 head -n 1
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
cmd | sed -e 's/q/Q/g' -e 'y/q/Q/'
cmd | awk 'length > 80 && !w { w = NR } END { print w }'
tar -c . | gzip -9n >f
cmd | headers
cmd | grep -e -q pat
cmd | grep -- -q
cmd | perl -pe 's/exit/quit/'
grep -q pat file
cmd | awk -v x=exit '{ print x }'
cmd | awk -F exit '{ print $1 }'
cmd | taskset 1 sort -u
cmd | { read -r first; cat >/dev/null; }
SCRIPT

status=0
scripts/lint-pipes.py "$work/early.sh" 2>"$work/early.err" || status=$?
reported=$(sed -n 's/^[^:]*early\.sh:\([0-9]*\):.*/\1/p' "$work/early.err" | uniq | paste -sd ' ')
expected="1 2 3 4 5 6 7 8 9 10 11 12 14 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 32 33 34"
if [ "$status" -eq 0 ] || [ "$reported" != "$expected" ]; then
  fail "lint-pipes.py reports lines '$reported' (status $status), not $expected"
fi
if ! scripts/lint-pipes.py "$work/whole.sh" 2>"$work/whole.err"; then
  fail "lint-pipes.py reports pipes that read all: $(cat "$work/whole.err")"
fi
mkdir "$work/not-git"
cp scripts/lint-pipes.py "$work/not-git/"
if (cd "$work/not-git" && GIT_CEILING_DIRECTORIES=$work ./lint-pipes.py) 2>"$work/not-git.err"; then
  fail "lint-pipes.py passes outside git, with no file named"
fi
[ "$failures" -eq 0 ] || exit 1
echo "lint_pipes_test: all passed"
