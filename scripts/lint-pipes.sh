#!/usr/bin/env bash
# Fails on a pipe whose last command may stop reading before its writer is done (grep -q,
# grep -m, grep -l, head, cmp, sort -c, read, an awk or sed that quits) in the shell scripts,
# which all run under pipefail: there the writer's SIGPIPE fails the pipe by chance. Read the
# whole output into a variable first, then test that. A line ending in \ or | goes on in the
# next one.
#
#   scripts/lint-pipes.sh [FILE...]    (default: the tree's shell scripts, but its own test,
#                                       which holds such pipes on purpose)
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
set -euo pipefail
cd "$(dirname "$0")/.."
files=("$@")
if [ ${#files[@]} -eq 0 ]; then
  mapfile -t files < <(git ls-files '*.sh' .ci/run debian/rules debian/tests/cli \
    ':!tests/scripts/lint_pipes_test.sh')
fi
options='([[:space:]]+-[-a-zA-Z=0-9]+)*[[:space:]]+'
reader="(grep$options(-[a-zA-Z]*[qlLm]|--(quiet|silent|max-count|files-with))"
reader+='|(head|cmp|read)([[:space:]]|$)|sort[[:space:]]+-[a-zA-Z]*c'
reader+="|awk[[:space:]].*[^a-z_]exit([^a-z_]|\$)"
reader+="|sed[[:space:]].*(^|[;{'[:space:][:digit:]/\$])q([;}'[:space:]]|\$))"
prefix='(env[[:space:]]+|timeout[[:space:]]+[0-9]+[[:space:]]+|[A-Z_]+=[^[:space:]]*[[:space:]]+)*'
found=$(awk -v pattern="(^|[^|])[|][[:space:]]*$prefix$reader" '
  FNR == 1 { held = ""; start = 0 }
  # A line that goes on in the next: a \ at its end, or a pipe (not ||) waiting for its reader.
  /\\$/ || (/[|][[:space:]]*$/ && !/[|][|][[:space:]]*$/) {
    held = held $0 " "
    if (!start) start = FNR
    next
  }
  {
    text = held $0
    if (text ~ pattern) print FILENAME ":" (start ? start : FNR) ": " $0
    held = ""
    start = 0
  }' "${files[@]}")
if [ -n "$found" ]; then
  printf 'a reader that stops early ends a pipe (under pipefail the pipe can fail by chance):\n%s\n' \
    "$found" >&2
  exit 1
fi
