#!/usr/bin/env bash
# Tests of scripts/lint-pipes.sh on a table of pipes, one script each: those whose reader may
# stop early must be reported, naming the script, and the others not; a script that shfmt
# cannot read, and no file named outside a git checkout, fail instead of checking nothing.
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

# Writes each case of the table on standard input, a line and the indented lines after it,
# into a script of its own in folder $1.
cases() {
  mkdir "$work/$1"
  awk -v dir="$work/$1" '/^[^ ]/ { n++ } { print > (dir "/" n ".sh") }'
}

# Reported: a reader that stops early. The first ones are pipes the scripts once held.
cases early <<'TABLE'
cppcheck --help | grep -q -- --check-level
apt-get indextargets | grep -v -- x | grep -m1 '/debian/$'
oldest=$(grep -oE 'x' README.md | head -n 1)
if tar -xzOf t | cmp -s - p; then found=1; fi
awk '{ print $2 }' f | LC_ALL=C sort -c || die unsorted
wide=$(tr -d x <f | awk 'length > 80 { print NR; exit }')
tr -d x <f | grep -qxF "$component" || die missing
x=$(cmd | grep -E -q pat)
cmd | grep --quiet pat
cmd | sed '/a/{p;q}'
cmd | sed 5q
cmd | read first
cmd |
  grep -q pat
cmd \
  | head
cmd | # a comment between
  grep -l pat
cmd |& grep -q pat
cmd | timeout 5 grep -q pat
cmd | env -u X LC_ALL=C grep -L pat
TABLE
# Not reported: a reader that reads all, or no pipe at all.
cases whole <<'TABLE'
out=$(cppcheck --help); grep -q -- --check-level <<<"$out"
[ -e f ] || cmp -s a b
[ -e f ] ||
  cmp -s a b
cmd | while read -r line; do :; done
cmd | grep -v pat | sort -u
cmd | grep -c pat
cmd | sed 's/x/q/'
cmd | sed -e 's/q/Q/g' -e 'y/q/Q/'
cmd | awk 'length > 80 && !w { w = NR } END { print w }'
cmd | awk -v x=exit '{ print x }'
cmd | awk '{ print $1 }' || exit 1
cmd | headers
cmd | readelf -S -
# cmd | head, in a comment
TABLE

for script in "$work"/early/*.sh; do
  status=0
  scripts/lint-pipes.sh "$script" 2>"$work/err" || status=$?
  if [ "$status" -ne 1 ] || ! grep -qF "$script: " "$work/err"; then
    fail "not reported (status $status): $(cat "$script") $(cat "$work/err")"
  fi
done
for script in "$work"/whole/*.sh; do
  scripts/lint-pipes.sh "$script" 2>"$work/err" || fail "reported: $(cat "$work/err")"
done
printf 'if then\n' >"$work/broken.sh"
if scripts/lint-pipes.sh "$work/broken.sh" 2>/dev/null; then
  fail "lint-pipes.sh passes a script shfmt cannot read"
fi
mkdir -p "$work/not-git/scripts"
cp scripts/lint-pipes.sh "$work/not-git/scripts/"
if GIT_CEILING_DIRECTORIES=$work "$work/not-git/scripts/lint-pipes.sh" 2>/dev/null; then
  fail "lint-pipes.sh passes outside git, with no file named"
fi
[ "$failures" -eq 0 ] || exit 1
echo "lint_pipes_test: all passed"
