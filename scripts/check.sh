#!/usr/bin/env bash
# Builds and checks the program one way; .ci/run runs every leg.
#
#   scripts/check.sh linux32    whole test suite, 32-bit Linux (-m32), in build-linux32/
#   scripts/check.sh win32      whole test suite, 32-bit Windows under wine, in build-win32/
#   scripts/check.sh sanitize   whole test suite with AddressSanitizer and UBSan, build-sanitize/
#   scripts/check.sh fuzz [S]   the reader's fuzz target for S seconds (default 60), build-fuzz/
#   scripts/check.sh valgrind   memcheck, leaks included, on the dynamic build, build-dynamic/
#   scripts/check.sh lint       clang-format, clang-tidy and cppcheck
#   scripts/check.sh mutants    mutation testing of src/*.cpp (scripts/mutants.py), build-mutants/
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${JOBS:-4}
sanitizers="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
# memcheck failing with status 99 on any error or any block not released at exit.
memcheck=(valgrind -q --leak-check=full --show-leak-kinds=all --errors-for-leak-kinds=all
  --error-exitcode=99)

# Configures directory $1 with the remaining arguments and builds it.
build() {
  local dir=$1
  shift
  cmake -S . -B "$dir" "$@"
  cmake --build "$dir" -j"$jobs"
}

# Runs the test suite in directory $1.
run_tests() {
  ctest --test-dir "$1" --output-on-failure -j"$jobs"
}

# Starts one private, persistent wine session for the tests in directory $1 and warms it.
start_wine() {
  export WINEPREFIX="$PWD/$1/wine" WINEDEBUG=-all
  export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
  wine wineboot --init >/dev/null 2>&1
  wineserver -w
  wineserver -p
  trap 'wineserver -k || true' EXIT
  wine cmd /c exit
  # Without wine32 a 32-bit program does not run at all, and says nothing with WINEDEBUG=-all.
  local answer
  answer=$(echo 5 | wine "$1/tribonacci.exe" | tr -d '\r')
  if [ "$answer" != 13 ]; then
    echo "wine cannot run the 32-bit program (is wine32 installed?)" >&2
    exit 1
  fi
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
  linux32)
    build build-linux32 --toolchain cmake/toolchains/i686-linux-gnu.cmake
    run_tests build-linux32
    ;;
  win32)
    build build-win32 --toolchain cmake/toolchains/i686-w64-mingw32.cmake
    start_wine build-win32
    run_tests build-win32
    ;;
  sanitize)
    build build-sanitize -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_CXX_FLAGS="$sanitizers" -DCMAKE_EXE_LINKER_FLAGS="$sanitizers" \
      -DTRIBONACCI_STATIC=OFF -DTRIBONACCI_BENCHMARKS=OFF
    run_tests build-sanitize
    ;;
  fuzz)
    build build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all" \
      -DTRIBONACCI_FUZZ=ON -DTRIBONACCI_STATIC=OFF -DBUILD_TESTING=OFF -DTRIBONACCI_BENCHMARKS=OFF
    mkdir -p build-fuzz/corpus
    build-fuzz/index_reader_fuzz -max_total_time="${2:-60}" -print_final_stats=1 \
      -artifact_prefix=build-fuzz/ build-fuzz/corpus tests/fuzz/corpus
    ;;
  valgrind)
    build build-dynamic -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRIBONACCI_STATIC=OFF \
      -DTRIBONACCI_BENCHMARKS=OFF
    memcheck_inputs
    for test in term_evaluator_test index_reader_test; do
      "${memcheck[@]}" "build-dynamic/tests/$test"
    done
    ;;
  lint)
    git ls-files '*.cpp' '*.h' '*.c' | xargs clang-format --dry-run --Werror
    cmake -S . -B build-lint -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DTRIBONACCI_BENCHMARKS=OFF \
      >/dev/null
    clang-tidy -p build-lint --quiet src/*.cpp
    cppcheck --enable=warning,style,performance,portability --error-exitcode=1 --inline-suppr \
      --std=c++17 --quiet -I src src/
    cppcheck --enable=warning,style,performance,portability --error-exitcode=1 --inline-suppr \
      --std=c++17 --quiet -DTRIBONACCI_PROBE -I src src/term_evaluator.cpp
    ;;
  mutants)
    python3 scripts/mutants.py --jobs "${JOBS:-$(nproc)}"
    ;;
  *)
    echo "usage: $0 linux32|win32|sanitize|fuzz [seconds]|valgrind|lint|mutants" >&2
    exit 2
    ;;
esac
