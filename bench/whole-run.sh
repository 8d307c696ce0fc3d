#!/usr/bin/env bash
# Times whole runs of the program against the floor (a static C program that only reads and
# prints an integer), side by side, and reports peak resident memory of one run.
#
#   bench/whole-run.sh [BUILD_DIR] [RUNS] [INDEX]    defaults: build 400 2147483647
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
runs=${2:-400}
index=${3:-2147483647}
work="$build/whole-run"
mkdir -p "$work"

cc=${CC:-cc}
"$cc" -O2 -static bench/floor/floor.c -o "$work/floor"
cmake --build "$build" --target tribonacci whole_run >/dev/null
echo "$index" >"$work/input"

echo "whole runs, n = $index, on $(nproc) x $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
"$build/bench/whole_run" "$runs" "$work/input" "$build/tribonacci" "$work/floor"

# Peak resident memory as /usr/bin/time reports it (the kernel's maxrss of the child).
if [ -x /usr/bin/time ]; then
  for program in "$build/tribonacci" "$work/floor"; do
    peak=$(/usr/bin/time -f %M "$program" <"$work/input" 2>&1 >/dev/null)
    echo "peak resident memory of $program: $peak KiB"
  done
fi
