#!/usr/bin/env bash
# Times whole runs of the program against the floor (a static C program that only reads and
# prints an integer), or against another program, side by side, and reports peak resident
# memory of one run.
#
#   bench/whole-run.sh [BUILD_DIR] [RUNS] [INDEX] [AGAINST]
#       defaults: build 400 2147483647 <the floor>
#
# Where a program file lies in the page cache moves its whole-run time by several per cent
# here (two copies of one file differ by up to 5 %), so the runs are spread over ten fresh
# copies of each program, and the figure is the median of the ten pairs' median ratios.
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
runs=${2:-400}
index=${3:-2147483647}
work="$build/whole-run"
copies=10
mkdir -p "$work"

cc=${CC:-cc}
"$cc" -O2 -static bench/floor/floor.c -o "$work/floor"
against=${4:-$work/floor}
cmake --build "$build" --target tribonacci whole_run >/dev/null
echo "$index" >"$work/input"

echo "whole runs, n = $index, on $(nproc) x $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo "A = $build/tribonacci, B = $against; $runs pairs over $copies fresh copies of each"
ratios=()
for copy in $(seq "$copies"); do
  cp "$build/tribonacci" "$work/a.$copy"
  cp "$against" "$work/b.$copy"
  line=$("$build/bench/whole_run" $(((runs + copies - 1) / copies)) "$work/input" "$work/a.$copy" \
    "$work/b.$copy" | tail -n 1)
  ratios+=("${line##* }")
  rm -f "$work/a.$copy" "$work/b.$copy"
done
sorted=$(printf '%s\n' "${ratios[@]}" | sort -n)
echo "A/B, each copy pair's median ratio: $(tr '\n' ' ' <<<"$sorted")"
echo "A/B, median over the copies: $(awk '{ r[NR] = $1 } END { printf "%.3f\n", (r[5] + r[6]) / 2 }' <<<"$sorted")"

# Peak resident memory as /usr/bin/time reports it (the kernel's maxrss of the child).
if [ -x /usr/bin/time ]; then
  for program in "$build/tribonacci" "$against"; do
    peak=$(/usr/bin/time -f %M "$program" <"$work/input" 2>&1 >/dev/null)
    echo "peak resident memory of $program: $peak KiB"
  done
fi
