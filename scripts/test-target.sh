#!/usr/bin/env bash
# Builds the program and its tests for one target and runs them through CTest.
#
#   scripts/test-target.sh linux32   32-bit Linux (-m32), in build-linux32/
#   scripts/test-target.sh win32     32-bit Windows (mingw-w64), under wine, in build-win32/
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${JOBS:-4}

# Configures and builds DIR with the toolchain file FILE.
build() {
  cmake -S . -B "$1" --toolchain "$2"
  cmake --build "$1" -j"$jobs"
}

# Starts one private, persistent wine session for the tests in DIR and warms it.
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

case "${1:-}" in
  linux32)
    build build-linux32 cmake/toolchains/i686-linux-gnu.cmake
    ctest --test-dir build-linux32 --output-on-failure -j"$jobs"
    ;;
  win32)
    build build-win32 cmake/toolchains/i686-w64-mingw32.cmake
    start_wine build-win32
    ctest --test-dir build-win32 --output-on-failure -j"$jobs"
    ;;
  *)
    echo "usage: $0 linux32|win32" >&2
    exit 2
    ;;
esac
