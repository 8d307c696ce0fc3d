#!/usr/bin/env bash
# Tests of scripts/fresh-system.sh and scripts/other-release.sh, the scripts that make a
# system in a folder and mount into it: they refuse a folder they did not make, leave the
# machine's mounts as they were under shared propagation, and after a signal leave no mount,
# no process and no folder behind, exit non-zero and print no pass line. Runs in a mount
# namespace of its own whose mounts are shared among themselves, as on an ordinary systemd
# machine, but not with this machine's (made private first, then shared afresh), so that a
# fault cannot reach the machine's own mounts. Its scratch folder is a new
# build-systems-test.*/ in the tree; its systems come from the day's cache in build-systems/,
# as the other legs' do. Needs root.
#
#   tests/scripts/fresh_system_test.sh
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
set -euo pipefail
self=$(realpath -- "$0")
cd "$(dirname "$0")/../.."

if [ "${1:-}" != --in-namespace ]; then
  work=$(mktemp -d "$PWD/build-systems-test.XXXXXX")
  exec unshare --mount --propagation private -- "$BASH" -c \
    'mount --make-rshared / && exec "$0" "$@"' "$BASH" "$self" --in-namespace "$work"
fi
work=$2
release=$(. /etc/os-release && echo "$VERSION_CODENAME")
failures=0

# Records a failed check.
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Prints this namespace's mounts, one a line.
mounts() {
  findmnt -rn -o TARGET,SOURCE,FSTYPE,PROPAGATION
}

# Fails unless nothing is mounted under folder $1, no process runs in it and it is gone.
left_nothing() {
  local listed proc
  listed=$(findmnt -rn -o TARGET)
  if grep -qF "$1" <<<"$listed"; then fail "$2: a mount is left under $1"; fi
  for proc in /proc/[0-9]*; do
    [[ $(readlink "$proc/root" 2>/dev/null) != "$1"* ]] || fail "$2: ${proc#/proc/} runs in $1"
  done
  [ ! -e "$1" ] || fail "$2: $1 is left"
}

# A folder that the scripts did not make is refused, and what it holds is kept.
refuses_foreign_folders() {
  local script folder
  for script in scripts/other-release.sh "scripts/fresh-system.sh $release"; do
    folder=$work/foreign
    mkdir -p "$folder"
    echo "someone's notes" >"$folder/notes.txt"
    if $script "$folder" true >"$work/refused.log" 2>&1; then
      fail "$script takes a folder that holds a file"
    fi
    grep -q "is not empty" "$work/refused.log" || fail "$script does not say why: $(cat "$work/refused.log")"
    [ "$(cat "$folder/notes.txt" 2>/dev/null)" = "someone's notes" ] ||
      fail "$script changed the folder it refused"
    rm -rf "$folder"
    echo "someone's file" >"$work/a-file"
    if $script "$work/a-file" true >/dev/null 2>&1; then fail "$script takes a file for a folder"; fi
    [ "$(cat "$work/a-file")" = "someone's file" ] || fail "$script changed the file it refused"
  done
  echo "ok: a folder holding a file, or a file, is refused and kept"
}

# A whole run leaves this namespace's mounts, shared ones, exactly as they were.
keeps_shared_mounts() {
  local before
  before=$(mounts)
  grep -q ' shared$' <<<"$before" || fail "the test's namespace has no shared mount"
  scripts/fresh-system.sh "$release" "$work/system" \
    bash -c 'test -e /proc/self && test -c /dev/null && test -d /sys/class' ||
    fail "a run in a fresh system fails"
  [ "$(mounts)" = "$before" ] || fail "the mounts differ after a run:
$(diff <(echo "$before") <(mounts) || true)"
  left_nothing "$work/system" "a passing run"
  echo "ok: a run under shared propagation leaves the mounts as they were (/dev/pts, /dev/shm," \
    "/sys/fs/cgroup among them)"
}

# Sends signal $1 to the process group of a run when file $2 appears (a command in the system
# makes it), or 3 s in when $2 is empty, and fails unless the run ends non-zero, with no pass
# line, leaving nothing. The run's command is $3, its --cache $4; $5 says when the signal came.
interrupted_run() {
  local signal=$1 ready=$2 command=$3 cache=$4 when=$5 pid status tries
  rm -f "$work/ready"
  # As from a terminal: a background job would start with INT ignored, which no trap undoes.
  setsid env --default-signal=INT bash -c 'scripts/fresh-system.sh --cache "$1" --rw "$2:/out" "$3" "$2/system" \
    bash -c "$4" && echo "the run passes"' _ "$cache" "$work" "$release" "$command" \
    >"$work/run.log" 2>&1 &
  pid=$!
  for tries in $(seq 600); do
    [ -z "$ready" ] || [ -e "$ready" ] && break
    sleep 0.1
  done
  [ -z "$ready" ] || [ -e "$ready" ] || fail "$signal: the command in the system never started"
  [ -n "$ready" ] || sleep 3  # into debootstrap, or the unpacking of the cached system
  kill -"$signal" -- -"$pid"
  status=0
  wait "$pid" || status=$?
  # The wrapper may die first: the state counts once every process of the group has ended.
  for tries in $(seq 600); do
    pgrep -g "$pid" >/dev/null || break
    sleep 0.1
  done
  if pgrep -g "$pid" >/dev/null; then fail "$signal $when: the run's processes do not end"; fi
  [ "$status" -ne 0 ] || fail "$signal: the run exits 0"
  if grep -q 'the run passes' "$work/run.log"; then fail "$signal: the run says it passes"; fi
  left_nothing "$work/system" "$signal $when"
  echo "ok: $signal $when: status $status, no pass line, no mount, process or folder left"
}

refuses_foreign_folders
keeps_shared_mounts
before=$(mounts)
# apt-get returns 0 after an INT it caught: the command here does the same.
interrupted_run INT "$work/ready" 'trap "echo caught" INT; touch /out/ready; sleep 30; exit 0' \
  build-systems "while a command that catches it runs"
interrupted_run TERM "$work/ready" 'touch /out/ready; sleep 300' build-systems \
  "while the command runs"
interrupted_run TERM "" 'sleep 300' "$work/cache-new" "while debootstrap makes the system"
interrupted_run TERM "" 'sleep 300' build-systems "while the cached system is unpacked"
[ "$(mounts)" = "$before" ] || fail "the mounts differ after the interrupted runs"
parts=$(find "$work/cache-new" build-systems -name '*.part-*' 2>/dev/null || true)
[ -z "$parts" ] || fail "an interrupted run left a part of its system: $parts"
rm -rf "$work"
if [ "$failures" -gt 0 ]; then
  echo "fresh_system_test: $failures failures" >&2
  exit 1
fi
echo "fresh_system_test: all passed"
