#!/usr/bin/env bash
# Times whole runs of the program against the floor, a C program that only reads and prints
# an integer, and reports peak resident memory of one run.
#
#   bench/whole-run.sh [BUILD_DIR] [ROUNDS] [TRIALS] [INDEX] [OTHER...]
#       defaults: build 1000 5 2147483647, and no other program
#
# The reference is the floor linked as the program is (with the build's hardening and link
# flags). Beside it run, in each round and in a new shuffled order: a copy of the reference
# (the control: it must read 1.00 give or take 0.01, or the machine was too noisy for the
# other figures to mean anything), the floor linked plainly static, the program, and each
# OTHER program given (another build, say). A program file's page-cache state moves a whole run by 10 % here (a file
# that cp wrote sits in 64 KiB folios, split later in the background; one paged in after
# eviction, in 4 KiB pages), so each trial copies every program afresh, evicts it and pages
# it in by one run before timing. Each trial's figure is the median of its per-round
# ratios; the result is the median over the trials.
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
rounds=${2:-1000}
trials=${3:-5}
index=${4:-2147483647}
others=("${@:5}")
work=$build/whole-run
mkdir -p "$work"
cmake --build "$build" --target tribonacci trial floor floor_static >/dev/null
echo "$index" >"$work/input"
link=$(sed -n 's/^TRIBONACCI_LINK_USED:INTERNAL=//p' "$build/CMakeCache.txt")

names=(floor control floor_static tribonacci)
sources=("$build/bench/floor" "$build/bench/floor" "$build/bench/floor_static" "$build/tribonacci")
labels=("floor, ${link:-?} as the program: reference" "floor copy (control)"
  "floor, plain static" "$build/tribonacci")
for i in "${!others[@]}"; do
  names+=("other$i") sources+=("${others[$i]}") labels+=("${others[$i]}")
done

echo "whole runs, n = $index, on $(nproc) x $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo "$trials trials of $rounds shuffled rounds; each figure: a run's time over the reference's in the same round"
results=$work/trials
: >"$results"
for _ in $(seq "$trials"); do
  programs=()
  for i in "${!names[@]}"; do
    cp "${sources[$i]}" "$work/${names[$i]}"
    programs+=("$work/${names[$i]}")
  done
  "$build/bench/trial" "$rounds" "$work/input" "${programs[@]}" >>"$results"
done

# Prints the median of the numbers on standard input, one a line.
median() {
  sort -g | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

printf '%-44s %-26s %s\n' program "each trial's median ratio" "median ratio (run)"
for i in "${!names[@]}"; do
  mine=$(awk -v p="$work/${names[$i]}" '$1 == p { print $2, $3 }' "$results")
  each=$(awk '{ printf "%.3f ", $1 }' <<<"$mine")
  ratio=$(cut -d' ' -f1 <<<"$mine" | median)
  time=$(cut -d' ' -f2 <<<"$mine" | median)
  printf '%-44s %-26s %.3f (%.0f us)\n' "${labels[$i]}" "$each" "$ratio" "$time"
done

# Peak resident memory as /usr/bin/time reports it (the kernel's maxrss of the child).
if [ -x /usr/bin/time ]; then
  for i in 0 2 3; do
    peak=$(/usr/bin/time -f %M "${sources[$i]}" <"$work/input" 2>&1 >/dev/null)
    echo "peak resident memory, ${labels[$i]%%:*}: $peak KiB"
  done
fi
