#!/usr/bin/env bash
# Tests of scripts/wine.sh on a stand-in Windows program built here, each wine session in a
# prefix of the test's own folder, started with a TMPDIR of its own (which start_wine drops):
#   - a KILL to the process group of a script that started a session, sent while a program
#     of the session runs, ends every process of that prefix within 10 s: wine's server and
#     the programs wine starts for itself (services.exe, winedevice.exe, ...), which are no
#     members of the group, included;
#   - stop_wine after a run ends every process of its session and removes the folder of its
#     server's socket, and leaves another session running; run where no
#     start_wine was, it leaves the caller's session, of the WINEPREFIX it finds, running.
#
#   tests/scripts/wine_test.sh
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
set -euo pipefail
cd "$(dirname "$0")/../.."
source tests/scripts/testing.sh
work=$(mktemp -d)
held=  # the process group of the script that holds the session the KILL is for

# The processes whose environment holds WINEPREFIX $1, one pid a line.
of_prefix() {
  local environ pid
  for environ in /proc/[0-9]*/environ; do
    pid=${environ#/proc/}
    { grep -qxzF "WINEPREFIX=$1" "$environ" && echo "${pid%/environ}"; } 2>/dev/null || true
  done
}

# Fails unless the session of prefix $1 runs: its server does.
runs() {
  local pid
  for pid in $(of_prefix "$1"); do
    grep -qzF wineserver "/proc/$pid/cmdline" 2>/dev/null && return 0
  done
  return 1
}

# Ends the script that holds a session, then every process of the test's prefixes, and
# removes the test's folder; for the exit trap.
finish() {
  local prefix pids socket _
  [ -z "$held" ] || { kill -KILL -- -"$held" 2>/dev/null; wait "$held" 2>/dev/null; } || true
  for prefix in "$work"/*/wine; do
    for _ in $(seq 20); do
      pids=$(of_prefix "$prefix")
      [ -n "$pids" ] || break
      # shellcheck disable=SC2086  # one pid a word
      kill -KILL $pids 2>/dev/null || true
      sleep 0.1
    done
  done
  # The socket folders of the servers that a KILL ended, which wine leaves in /tmp.
  for socket in $(source scripts/wine.sh && unset TMPDIR &&
    for each in "$work"/*/wine; do wine_server_dirs "$each"; done); do
    rm -rf "$socket"
    rmdir "${socket%/*}" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# The stand-in: start_wine wants the folder's tribonacci.exe to answer 13 for 5, and this one,
# waiting for its input, runs as long as that is open.
cat >"$work/stand-in.c" <<'C'
#include <stdio.h>

int main(void) {
  int index;
  if (scanf("%d", &index) != 1) return 1;
  printf("%d\n", index == 5 ? 13 : -1);
  return 0;
}
C
i686-w64-mingw32-gcc -O2 -o "$work/tribonacci.exe" "$work/stand-in.c"
mkdir "$work/held" "$work/held-tmp" "$work/stopped" "$work/stopped-tmp"
cp "$work/tribonacci.exe" "$work/held/"
cp "$work/tribonacci.exe" "$work/stopped/"

# A script that starts a session as a leg does, its program then running on an input that
# stays open until the script ends.
cat >"$work/hold.sh" <<SCRIPT
set -euo pipefail
source "$PWD/scripts/wine.sh"
trap stop_wine EXIT
start_wine "\$1"
sleep 300 | wine "\$1/tribonacci.exe" >/dev/null &
touch "\$1/started"
wait
SCRIPT
# In a process group of its own, as a terminal starts a command.
TMPDIR=$work/held-tmp start_in_group bash "$work/hold.sh" "$work/held" >"$work/held.log" 2>&1
held=$group
running=
for _ in $(seq 1200); do
  kill -0 "$held" 2>/dev/null || break
  [ -e "$work/held/started" ] || { sleep 0.1; continue; }
  for pid in $(of_prefix "$work/held/wine"); do
    if grep -qzF tribonacci.exe "/proc/$pid/cmdline" 2>/dev/null; then running=1; fi
  done
  [ -z "$running" ] || break
  sleep 0.1
done
if [ -z "$running" ]; then
  cat "$work/held.log" >&2
  echo "FAIL: no session's program ran within 120 s" >&2
  exit 1
fi

# stop_wine after a normal run.
status=0
out=$(TMPDIR=$work/stopped-tmp bash -c 'source scripts/wine.sh && start_wine "$1" &&
  echo 5 | wine "$1/tribonacci.exe" && stop_wine' wine_test "$work/stopped" 2>&1) || status=$?
[ "$status" -eq 0 ] && [ "$(tr -d '\r' <<<"$out")" = 13 ] ||
  fail "a session's run and stop_wine failed ($status): $out"
pids=$(of_prefix "$work/stopped/wine")
[ -z "$pids" ] ||
  fail "stop_wine left its session's processes:" "$(ps -o pid=,args= -p "${pids//$'\n'/,}")"
left=$(source scripts/wine.sh && unset TMPDIR && wine_server_dirs "$work/stopped/wine")
[ -z "$left" ] || fail "stop_wine left its server's socket folder $left"
[ -z "$(ls -A "$work/stopped-tmp")" ] ||
  fail "stop_wine left in TMPDIR: $(find "$work/stopped-tmp" -mindepth 1)"
runs "$work/held/wine" || fail "stop_wine of one session ended another"
# A caller's session, where no start_wine was.
WINEPREFIX=$work/held/wine TMPDIR=$work/held-tmp bash -c 'source scripts/wine.sh && stop_wine' ||
  fail "stop_wine fails where no start_wine was"
runs "$work/held/wine" || fail "stop_wine, where no start_wine was, ended the caller's session"
[ "$failures" -gt 0 ] || echo "ok: stop_wine ends its session, every process and the socket's" \
  "folder, and leaves another session, and a caller's, running"

# A KILL to the group of the script that holds a session.
kill -KILL -- -"$held"
wait "$held" 2>/dev/null || true
held=
for _ in $(seq 100); do
  pids=$(of_prefix "$work/held/wine")
  [ -n "$pids" ] || break
  sleep 0.1
done
if [ -n "$pids" ]; then
  fail "10 s after a KILL to the group of the script that started the session, these of its" \
    "processes still run:" $'\n'"$(ps -o pid=,pgid=,sid=,args= -p "${pids//$'\n'/,}")"
else
  echo "ok: a KILL to the group of the script that started a session ends all of the session"
fi

[ "$failures" -eq 0 ] || exit 1
echo "wine_test: all passed"
