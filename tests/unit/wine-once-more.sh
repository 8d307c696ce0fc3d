#!/bin/sh
# Runs a unit test program under wine, and once more when wine itself dies by SIGSEGV (status
# 139). wine 8 does that now and then as a program linked with winpthreads exits, after the
# program has printed all it had to (about once in 150 runs here); a crash of the program
# itself ends wine with the exception's code instead (5 for an access violation), not by a
# signal, so it is not run again. The first run's output is shown only if it is kept.
#
#   sh wine-once-more.sh PROGRAM [ARG...]
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
# In the test's own folder (ctest's, in the build tree), where a run that ctest kills leaves it.
out=$(mktemp wine-once-more.XXXXXX)
trap 'rm -f "$out"' EXIT
status=0
wine "$@" >"$out" || status=$?
if [ "$status" -eq 139 ]; then
  echo "wine-once-more: wine itself died by SIGSEGV; running $1 once more" >&2
  status=0
  wine "$@" || status=$?
else
  cat "$out"
fi
exit "$status"
