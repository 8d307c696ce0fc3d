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

# True, naming them, when processes of process group $1 still run after $2 seconds; KILLs
# what is left of the group either way.
outlived() {
  local status=1
  for _ in $(seq $(($2 * 10))); do
    pgrep -g "$1" >/dev/null || break
    sleep 0.1
  done
  if pgrep -a -g "$1"; then status=0; fi
  kill -KILL -- -"$1" 2>/dev/null || true
  return "$status"
}

# Starts the command in the arguments in the background in a process group of its own, as a
# terminal starts one (INT at its default), and sets group to its PID. A watchdog in that
# group KILLs the group should this shell die first, KILLed too, as the group's signals
# never reach a group of another.
start_in_group() {
  set -m
  # shellcheck disable=SC2016
  bash -c 'test=$1 leader=$$
    shift
    (while kill -0 "$test" && kill -0 "$leader"; do sleep 1; done 2>/dev/null
      kill -0 "$test" 2>/dev/null || kill -KILL 0) &
    exec env --default-signal=INT "$@"' watchdog "$$" "$@" &
  # shellcheck disable=SC2034  # the caller's
  group=$!
  set +m
}
