#!/usr/bin/env bash
# Fails on a pipe whose last command may stop reading before its writer is done (grep -q,
# grep -m, head, cmp, sort -c, an awk or sed that quits) in the shell scripts, which all run
# under pipefail: there the writer's SIGPIPE fails the pipe by chance. Read the whole output
# into a variable first, then test that.
#
#   scripts/lint-pipes.sh
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
set -euo pipefail
cd "$(dirname "$0")/.."
reader='(grep[[:space:]]+(-[a-zA-Z]*[qlLm]|--quiet|--max-count|--files-with)|head|cmp|sort[[:space:]]+-c'
reader+='|(awk|sed)[[:space:]].*([^a-z_]exit[^a-z_]|[0-9/$]q))'
found=$(git grep -n -I -E "(^|[^|])\\|[[:space:]]*([A-Z_]+=[^[:space:]]*[[:space:]]+)*$reader" -- '*.sh' .ci/run debian/rules debian/tests \
  ':!scripts/lint-pipes.sh' || true)
if [ -n "$found" ]; then
  printf 'a reader that stops early ends a pipe (under pipefail the pipe can fail by chance):\n%s\n' \
    "$found" >&2
  exit 1
fi
