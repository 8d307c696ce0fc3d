#!/usr/bin/env bash
# Builds and checks the program one way; .ci/run runs every leg. Each configuration is a
# preset of CMakePresets.json, built in build-<preset>/.
#
#   scripts/check.sh linux32    whole test suite, 32-bit x86 Linux, run natively, build-linux32/
#   scripts/check.sh arm64      whole test suite, 64-bit ARM Linux under qemu-aarch64, build-arm64/
#   scripts/check.sh armhf      whole test suite, 32-bit ARM Linux under qemu-arm, build-armhf/
#   scripts/check.sh s390x      whole test suite, big-endian s390x under qemu-s390x, build-s390x/
#   scripts/check.sh win32      whole test suite, 32-bit Windows under wine, in build-win32/
#   scripts/check.sh sanitize   whole test suite with AddressSanitizer and UBSan, build-sanitize/
#   scripts/check.sh fuzz [S]   the reader's fuzz target for S seconds (default 60), build-fuzz/
#   scripts/check.sh valgrind   memcheck, leaks included, on the dynamic build, build-dynamic/
#   scripts/check.sh lint       reuse, clang-format, clang-tidy, cppcheck, mandoc -Tlint, and
#                               no pipe that can fail by chance (scripts/lint-pipes.sh)
#   scripts/check.sh mutants    mutation testing of src/*.cpp (scripts/mutants.py), build-mutants/
#   scripts/check.sh package    every release artifact into dist/, each used as a user would,
#                               rebuilt from the source tarball and under reprotest
#                               (scripts/check-package.sh; needs root, for apt-get)
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/wine.sh

jobs=${JOBS:-4}
# memcheck failing with status 99 on any error or any block not released at exit.
memcheck=(valgrind -q --leak-check=full --show-leak-kinds=all --errors-for-leak-kinds=all
  --error-exitcode=99)

# Configures and builds preset $1.
build() {
  cmake --preset "$1"
  cmake --build --preset "$1" -j"$jobs"
}

# Runs the test suite of preset $1.
run_tests() {
  ctest --preset "$1" -j"$jobs"
}

# Runs the program under memcheck on each input; fails on any error or unreleased block.
memcheck_inputs() {
  local input status
  for input in 5 2147483647 1000000000 -7 "" abc 2147483648; do
    echo "memcheck: input '$input'"
    status=0
    printf '%s\n' "$input" | "${memcheck[@]}" build-dynamic/tribonacci >/dev/null || status=$?
    if [ "$status" -eq 99 ]; then
      echo "memcheck found errors for input '$input'" >&2
      exit 1
    fi
  done
}

case "${1:-}" in
  linux32 | arm64 | armhf | s390x | sanitize)
    build "$1"
    run_tests "$1"
    ;;
  win32)
    build win32
    trap stop_wine EXIT
    start_wine build-win32
    run_tests win32
    ;;
  fuzz)
    build fuzz
    mkdir -p build-fuzz/corpus
    build-fuzz/index_reader_fuzz -max_total_time="${2:-60}" -print_final_stats=1 \
      -artifact_prefix=build-fuzz/ build-fuzz/corpus tests/fuzz/corpus
    ;;
  valgrind)
    build dynamic
    memcheck_inputs
    for test in term_evaluator_test index_reader_test node_arena_test; do
      "${memcheck[@]}" "build-dynamic/tests/unit/$test"
    done
    ;;
  lint)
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
    scripts/lint-pipes.sh
    ;;
  mutants)
    python3 scripts/mutants.py --jobs "${JOBS:-$(nproc)}"
    ;;
  package)
    scripts/check-package.sh
    ;;
  *)
    echo "usage: $0 linux32|arm64|armhf|s390x|win32|sanitize|fuzz [S]|valgrind|lint|mutants|package" >&2
    exit 2
    ;;
esac
