# Sourced by the tests of the scripts: their failed checks counted, each said on standard
# error, and "ok" said for a part of a test only when none of its checks failed.
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
failures=0

# Records a failed check.
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Says "ok: " and the arguments, unless a check has failed since it last spoke.
passed() {
  [ "$failures" -gt "${said:-0}" ] || echo "ok: $*"
  said=$failures
}
