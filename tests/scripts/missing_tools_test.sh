#!/usr/bin/env bash
# Tests that the test suite cannot pass without a tool it needs: configured as if GoogleTest
# or Python 3.11 were not installed, the tests that need it are still registered, and each
# fails saying what to install.
#
#   tests/scripts/missing_tools_test.sh
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
set -euo pipefail
cd "$(dirname "$0")/../.."
source tests/scripts/testing.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Fails unless the tree configured with the cache entries in $2 (space-separated), as when
# $1 is missing, registers every test named in $3 and each fails saying $4.
missing() {
  local build=$work/${1// /-} options test listed out
  read -r -a options <<<"$2"
  cmake -S . -B "$build" "${options[@]}" >"$build.log" 2>&1 || { fail "$1: configure fails"; return; }
  listed=$(ctest --test-dir "$build" -N)
  for test in $3; do
    grep -q ": $test\$" <<<"$listed" || { fail "without $1, there is no test $test"; continue; }
    if out=$(ctest --test-dir "$build" -R "^$test\$" --output-on-failure 2>&1); then
      fail "without $1, $test passes"
    fi
    out=$(tr -s ' \n' '  ' <<<"$out")  # CMake folds its messages
    grep -qF "$4" <<<"$out" || fail "without $1, $test does not say '$4': $out"
  done
}

missing GoogleTest "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DTRIBONACCI_GTEST_SOURCE_DIR=$work/none" \
  googletest_missing "install it (Debian, Ubuntu: sudo apt-get install googletest)"
missing "Python 3.11" "-DCMAKE_DISABLE_FIND_PACKAGE_Python3=ON" \
  "packaging.linkscan packaging.golden" "need Python 3.11 or later: install it"

[ "$failures" -eq 0 ] || exit 1
echo "missing_tools_test: all passed"
