#!/usr/bin/env bash
# The legs of CI, each one runnable alone; .ci/run installs what they need and runs them all.
#
#   scripts/check.sh --list      the legs, in the order that all runs them, and what each does
#   scripts/check.sh LEG [ARG]   one leg (fuzz takes its seconds, 60 by default)
#   scripts/check.sh all         every leg in order, each one's time printed, then a table of
#                                each leg's status and seconds; it stops at the first failure
#                                (the other release runs beside the last legs, its output
#                                shown in its turn)
#
# Each configuration is a preset of CMakePresets.json, built in build-<preset>/; there is a
# leg for each target's preset of packaging/targets.tsv but the native one, whose suite is
# README's test command. The legs marked "root" make systems or install into them.
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
set -euo pipefail
self=$(realpath -- "$0")
cd "$(dirname "$0")/.."
source scripts/wine.sh
source scripts/targets.sh
source scripts/background.sh
source scripts/throwaway-key.sh

jobs=${JOBS:-4}

# The legs, in order, each with what it does; the targets' legs are added below, before
# scripts.
legs=(sample tests bench lint sanitize fuzz valgrind mutants)
declare -A does=(
  [sample]="README's first command: the native build and a run on 42, which must print 41773032"
  [tests]="README's test command: the native build and the whole test suite"
  [bench]="the benchmarks, once each and briefly (their times are not judged)"
  [lint]="reuse, clang-format, clang-tidy, cppcheck, mandoc -Tlint, the facts written twice, no pipe that fails by chance"
  [sanitize]="the whole test suite built by clang with AddressSanitizer, LeakSanitizer and UBSan"
  [fuzz]="the reader's libFuzzer target, for ARG seconds (60)"
  [valgrind]="memcheck, leaks included, of the program and the unit tests, on the dynamic build"
  [mutants]="mutation testing: does a test see each one-line fault of src/*.cpp?"
  [scripts]="the tests of the scripts that make systems and releases (root)"
  [package]="every release artifact, signed, used as a user would, rebuilt from its source (root)"
  [other-release]="the other Debian release, 12 or 13, in a fresh system: build, tests, lint, arm64 (root)"
)
for target in "${targets[@]}"; do
  preset=${target_preset[$target]}
  [ "$preset" != default ] || continue
  legs+=("$preset")
  case "${target_emulator[$target]}" in
    -) does[$preset]="the whole test suite for $target, run natively" ;;
    *) does[$preset]="the whole test suite for $target, run under ${target_emulator[$target]}" ;;
  esac
done
legs+=(scripts package other-release)

# Configures and builds preset $1.
build() {
  cmake --preset "$1"
  cmake --build --preset "$1" -j"$jobs"
}

# Runs the test suite of preset $1.
run_tests() {
  ctest --preset "$1" -j"$jobs"
}

leg_sample() {
  local out
  out=$(bash -c "$(scripts/readme-command.sh sample)")
  printf '%s\n' "$out"
  [ "${out##*$'\n'}" = 41773032 ] || { echo "the sample run did not end with 41773032" >&2; exit 1; }
}

leg_tests() {
  bash -c "$(scripts/readme-command.sh test)"
}

leg_bench() {
  local out
  cmake -S . -B build >/dev/null
  cmake --build build -j"$jobs" --target term_bench >/dev/null
  out=$(build/bench/term_bench --benchmark_min_time=0.01)
  printf '%s\n' "$out"
  if grep -q 'ERROR OCCURRED' <<<"$out"; then
    echo "a benchmark's peer disagrees with f2" >&2
    exit 1
  fi
  bench/whole-run.sh build 20 2
}

leg_lint() {
  local help cppcheck
  reuse lint  # every file says its licence and copyright (REUSE)
  git ls-files '*.cpp' '*.h' '*.c' | xargs clang-format --dry-run --Werror
  build lint >/dev/null  # compile commands and the manual page
  clang-tidy -p build-lint --quiet src/*.cpp
  cppcheck=(cppcheck --enable=warning,style,performance,portability --error-exitcode=1
    --inline-suppr --std=c++17 --quiet)
  # cppcheck 2.11 and later (Debian 13) cut branch analysis short unless told, and say so.
  # The whole help is read first: grep -q would stop early and fail the pipe by SIGPIPE.
  help=$(cppcheck --help)
  if grep -q -- --check-level <<<"$help"; then cppcheck+=(--check-level=exhaustive); fi
  "${cppcheck[@]}" -I src src/
  "${cppcheck[@]}" -DTRIBONACCI_PROBE -I src src/term_evaluator.cpp
  scripts/lint-manual.sh build-lint/tribonacci.1
  scripts/release.sh --check
  scripts/lint-pipes.sh
}

leg_sanitize() {
  build sanitize
  run_tests sanitize
}

leg_fuzz() {
  build fuzz
  mkdir -p build-fuzz/corpus
  build-fuzz/index_reader_fuzz -max_total_time="${1:-60}" -print_final_stats=1 \
    -artifact_prefix=build-fuzz/ build-fuzz/corpus tests/fuzz/corpus
}

leg_valgrind() {
  # memcheck failing with status 99 on any error or any block not released at exit.
  local memcheck=(valgrind -q --leak-check=full --show-leak-kinds=all --errors-for-leak-kinds=all
    --error-exitcode=99) input status test
  build dynamic
  for input in 5 2147483647 1000000000 -7 "" abc 2147483648; do
    echo "memcheck: input '$input'"
    status=0
    printf '%s\n' "$input" | "${memcheck[@]}" build-dynamic/tribonacci >/dev/null || status=$?
    [ "$status" -ne 99 ] || { echo "memcheck found errors for input '$input'" >&2; exit 1; }
  done
  for test in term_evaluator_test index_reader_test node_arena_test; do
    "${memcheck[@]}" "build-dynamic/tests/unit/$test"
  done
}

leg_mutants() {
  python3 scripts/mutants.py --jobs "${JOBS:-$(nproc)}"
}

# The leg of a target's preset $1.
leg_target() {
  build "$1"
  if [ "$1" = win32 ]; then
    trap stop_wine EXIT
    start_wine build-win32
  fi
  run_tests "$1"
}

leg_scripts() {
  tests/scripts/lint_pipes_test.sh
  tests/scripts/release_test.sh
  tests/scripts/fresh_system_test.sh
}

leg_package() {
  local dist=build-package/dist fingerprint
  unset TRIBONACCI_SIGNING_KEY GNUPGHOME  # never a real key of the caller's
  rm -rf --one-file-system build-package
  mkdir -p build-package
  # The release is signed by a throwaway key, made for this run and removed after it.
  keys=$(mktemp -d /tmp/tribonacci-keys.XXXXXX)
  trap 'end_background; remove_throwaway_key "$keys"' EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  fingerprint=$(make_throwaway_key "$keys" 'tribonacci test releases, a throwaway key <test@invalid>')
  GNUPGHOME=$keys TRIBONACCI_SIGNING_KEY=$fingerprint scripts/release.sh "$dist"
  scripts/check-package.sh "$dist"
  # Side by side: the downloaders' systems wait on apt, the rebuilds on the processor.
  work=build-package
  in_background signed env GNUPGHOME="$keys" TRIBONACCI_SIGNING_KEY="$fingerprint" \
    scripts/check-signed-release.sh "$dist"
  in_background rebuild scripts/check-rebuild.sh "$dist"
  wait_for_background
  [ ${#background_failed[@]} -eq 0 ] || { echo "package: ${background_failed[*]} fails" >&2; exit 1; }
}

leg_other-release() {
  scripts/other-release.sh
}

# Runs leg $1 with the rest of the arguments.
run_leg() {
  local leg=$1
  shift
  if [ -n "${target_preset_leg[$leg]:-}" ]; then leg_target "$leg"; else "leg_$leg" "$@"; fi
}

# Starts leg $1 in a process group of its own, its output into build-beside/$1.log, to run
# beside the next legs; run_all collects it in its turn.
leg_beside() {
  mkdir -p build-beside
  setsid "$self" "$1" >"build-beside/$1.log" 2>&1 &
  beside[$1]=$! beside_start[$1]=$SECONDS
}

# Ends every leg started beside the others, and all its processes, with TERM; for an exit trap.
end_beside() {
  local leg tries
  for leg in "${!beside[@]}"; do
    kill -TERM -- -"${beside[$leg]}" 2>/dev/null || true
    for tries in $(seq 600); do
      pgrep -g "${beside[$leg]}" >/dev/null || break
      sleep 0.1
    done
  done
}

# Runs every leg in order, each in a process of its own, printing its time; then the table.
# The other release, which waits mostly on its own apt, runs beside the scripts' tests and
# the package leg.
run_all() {
  local leg start status=0 summary=() failed=
  declare -gA beside beside_start
  trap end_beside EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  for leg in "${legs[@]}"; do
    if [ -n "$failed" ]; then
      summary+=("$leg" "not run" -)
    elif [ "$leg" = other-release ] && [ "${TRIBONACCI_OTHER_RELEASE:-}" = inside ]; then
      summary+=("$leg" "skipped: this is the other release's run" -)
    else
      if [ "$leg" = scripts ] && [ "${TRIBONACCI_OTHER_RELEASE:-}" != inside ]; then
        leg_beside other-release
      fi
      echo "== $leg: ${does[$leg]}"
      start=${beside_start[$leg]:-$SECONDS}
      if [ -n "${beside[$leg]:-}" ]; then
        wait "${beside[$leg]}" || failed=$leg
        unset "beside[$leg]"
        cat "build-beside/$leg.log"
      else
        "$self" "$leg" || failed=$leg
      fi
      summary+=("$leg" "$([ "$failed" = "$leg" ] && echo failed || echo passed)" $((SECONDS - start)))
      echo "== $leg: ${summary[-2]} in $((SECONDS - start)) s"
    fi
  done
  echo
  printf '%-16s %-44s %s\n' leg status seconds
  printf '%-16s %-44s %s\n' "${summary[@]}"
  [ -z "$failed" ] || { echo "check: the $failed leg failed" >&2; status=1; }
  return "$status"
}

declare -A target_preset_leg
for target in "${targets[@]}"; do
  [ "${target_preset[$target]}" = default ] || target_preset_leg[${target_preset[$target]}]=1
done

case "${1:-}" in
  --list)
    for leg in "${legs[@]}"; do printf '%-16s %s\n' "$leg" "${does[$leg]}"; done
    ;;
  all)
    run_all
    ;;
  *)
    if [ -z "${1:-}" ] || [ -z "${does[$1]:-}" ]; then
      echo "usage: $0 --list | all | LEG [ARG], a LEG of: ${legs[*]}" >&2
      exit 2
    fi
    run_leg "$@"
    ;;
esac
