#!/usr/bin/env bash
# Fails on a pipe whose reader may stop before its writer is done: grep -q, -m, -l or -L,
# head, cmp, read, sort -c, a sed that quits, an awk that exits. The scripts run under
# pipefail, where the writer then dies of SIGPIPE and fails the pipe by chance: read the whole
# output into a variable first, then test that. shfmt -mn writes each pipe on one line,
# without comments, so that a line break or a comment inside one hides nothing.
#
#   scripts/lint-pipes.sh [FILE...]   (default: the shell scripts git tracks, but this one and
#                                      its test, whose patterns and table hold such pipes)
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
set -euo pipefail
files=("$@")
if [ $# -eq 0 ]; then
  cd "$(dirname "$0")/.."
  listed=$(git ls-files '*.sh' .ci/run ':!scripts/lint-pipes.sh' \
    ':!tests/scripts/lint_pipes_test.sh')
  mapfile -t files <<<"$listed"
fi
# A reader right after a | or |& (not ||), behind assignments such as LC_ALL=C and wrappers
# such as timeout 5.
reader='(^|[^|])\|&? *([A-Za-z_][A-Za-z0-9_]*=[^ ]* )*'
reader+='((command|env|exec|nice|nohup|runuser|stdbuf|taskset|time|timeout)( [^ |;&]+)* )*('
reader+='[efz]?grep( [^|;&]*)? (-[a-zA-Z]*[qmlL]|--(quiet|silent|max-count|files-with))'
reader+='|(head|cmp|read)\b|sort( [^|;&]*)? (-[a-zA-Z]*[cC]|--check)'
reader+="|sed [^|&]*[';{} 0-9\$/][qQ]([';} 0-9]|\$)|[gm]?awk [^'|&]*'[^']*\\bexit\\b)"
found=()
for file in "${files[@]}"; do
  code=$(shfmt -ln bash -mn "$file")
  pipes=$(grep -E "$reader" <<<"$code") || [ $? -eq 1 ] || exit 2
  [ -z "$pipes" ] || found+=("$file: ${pipes//$'\n'/$'\n'"$file: "}")
done
if [ ${#found[@]} -gt 0 ]; then
  printf 'a reader that stops early ends a pipe (under pipefail the pipe can fail by chance):\n'
  printf '%s\n' "${found[@]}"
fi >&2
[ ${#found[@]} -eq 0 ]
