#!/usr/bin/env bash
# Builds and checks the program one way; .ci/run runs every leg. Each configuration is a
# preset of CMakePresets.json, built in build-<preset>/.
#
#   scripts/check.sh linux32    whole test suite, 32-bit Linux (-m32), in build-linux32/
#   scripts/check.sh win32      whole test suite, 32-bit Windows under wine, in build-win32/
#   scripts/check.sh sanitize   whole test suite with AddressSanitizer and UBSan, build-sanitize/
#   scripts/check.sh fuzz [S]   the reader's fuzz target for S seconds (default 60), build-fuzz/
#   scripts/check.sh valgrind   memcheck, leaks included, on the dynamic build, build-dynamic/
#   scripts/check.sh lint       reuse, clang-format, clang-tidy, cppcheck, mandoc -Tlint
#   scripts/check.sh mutants    mutation testing of src/*.cpp (scripts/mutants.py), build-mutants/
#   scripts/check.sh package    every release artifact (scripts/release.sh) into dist/, each
#                               installed or unpacked and run as a user would, then built again
#                               elsewhere and compared byte for byte (needs root, for apt-get)
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
set -euo pipefail
cd "$(dirname "$0")/.."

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

# Stops the package leg with a message.
die() {
  echo "package: $*" >&2
  exit 1
}

# Fails unless the command in the arguments answers 41773032 for the input 42.
answers_42() {
  local got
  got=$(echo 42 | "$@" | tr -d '\r')
  [ "$got" = 41773032 ] || die "$* answered '$got' for 42"
}

# Fails unless the ELF program $1 is stripped.
stripped_elf() {
  if readelf -S "$1" | grep -q '\.symtab'; then die "$1 is not stripped"; fi
}

# Checks the .deb $1 for architecture $2, then installs it, uses it and removes it again.
check_deb() {
  local deb=$1 arch=$2 listing files file
  echo "package: $deb"
  [ "$(dpkg-deb -f "$deb" Package Version Architecture | tr '\n' ' ')" = \
    "Package: tribonacci Version: $version Architecture: $arch " ] || die "$deb: wrong control fields"
  [ -z "$(dpkg-deb -f "$deb" Depends)" ] || die "$deb has dependencies"
  listing=$(dpkg-deb -c "$deb")
  listing=$(awk '$6 !~ /\/$/ { print $6 }' <<<"$listing" | sort)
  [ "$listing" = "$(printf '%s\n' ./usr/bin/tribonacci ./usr/share/doc/tribonacci/changelog.gz \
    ./usr/share/doc/tribonacci/copyright ./usr/share/lintian/overrides/tribonacci \
    ./usr/share/man/man1/tribonacci.1.gz)" ] || die "$deb holds: $listing"
  lintian --fail-on error,warning --info "$deb"
  apt-get install -y -qq "$PWD/$deb" >/dev/null
  [ "$(command -v tribonacci)" = /usr/bin/tribonacci ] || die "tribonacci is not /usr/bin/tribonacci"
  answers_42 tribonacci
  stripped_elf /usr/bin/tribonacci
  man --warnings tribonacci 2>"$work/man.err" | grep -q 'print a term of the tribonacci sequence' ||
    die "man tribonacci does not show the manual page"
  [ ! -s "$work/man.err" ] || die "man tribonacci warns: $(cat "$work/man.err")"
  files=$(dpkg -L tribonacci | grep tribonacci)
  dpkg -r tribonacci >/dev/null
  for file in $files; do
    [ ! -e "$file" ] || die "$file is left after dpkg -r"
  done
}

# Checks the tarball $1, unpacks it and runs its program.
check_tarball() {
  local tarball=$1 top
  echo "package: $tarball"
  top=$(basename "$tarball" .tar.gz)
  [ "$(tar -tzf "$tarball" | grep -v '/$' | sort)" = \
    "$(printf '%s\n' "$top/bin/tribonacci" "$top/share/man/man1/tribonacci.1")" ] ||
    die "$tarball holds other files"
  mkdir "$work/tarball"
  tar -xzf "$tarball" -C "$work/tarball"
  answers_42 "$work/tarball/$top/bin/tribonacci"
  stripped_elf "$work/tarball/$top/bin/tribonacci"
  mandoc -Tlint -Wall "$work/tarball/$top/share/man/man1/tribonacci.1"
}

# Checks the zip $1, unpacks it into an empty folder and runs the program there under wine.
check_zip() {
  local zip=$1 exe
  echo "package: $zip"
  [ "$(unzip -Z1 "$zip" | sort)" = "$(printf '%s\n' README.txt tribonacci.exe)" ] ||
    die "$zip holds other files"
  mkdir "$work/zip"
  unzip -q "$zip" -d "$work/zip"
  exe=$work/zip/tribonacci.exe
  cmp "$exe" build-release-win32/tribonacci.exe || die "the zip's program is not the one built"
  i686-w64-mingw32-objdump -t "$exe" | grep -q 'no symbols' || die "$exe is not stripped"
  start_wine build-release-win32
  (cd "$work/zip" && answers_42 wine tribonacci.exe)
}

# Fails unless release.sh refuses a folder holding a file of someone else's, and leaves the
# folder as it was.
check_release_refuses() {
  local folder=$work/not-a-release
  mkdir -p "$folder"
  echo "someone's notes" >"$folder/notes.txt"
  echo "an earlier SHA256SUMS" >"$folder/SHA256SUMS"
  if scripts/release.sh "$folder" 2>"$work/refused.err"; then die "release.sh wrote into $folder"; fi
  grep -q "refusing to write into $folder: it holds notes.txt" "$work/refused.err" ||
    die "release.sh did not say why it refused: $(cat "$work/refused.err")"
  [ "$(cat "$folder/notes.txt")" = "someone's notes" ] &&
    [ "$(cat "$folder/SHA256SUMS")" = "an earlier SHA256SUMS" ] || die "release.sh changed $folder"
  echo "package: release.sh refuses a folder with a foreign file and leaves it alone"
}

# Fails unless the lines of SHA256SUMS $1 name the files in the C locale's order.
sums_in_c_order() {
  awk '{ print $2 }' "$1" | LC_ALL=C sort -c || die "$1 is not in the C locale's order"
}

# Builds the release again from a copy of the tree elsewhere and compares the checksums.
check_reproducible() {
  local second=$work/second/tribonacci
  mkdir -p "$second"
  git ls-files -co --exclude-standard -z | tar --null -cf - -T - | tar -xf - -C "$second"
  # Under a locale whose order differs from C's: SHA256SUMS must not follow it.
  LC_ALL=en_US.UTF-8 SOURCE_DATE_EPOCH=$(git log -1 --format=%ct) "$second/scripts/release.sh" \
    >"$work/second.log"
  diff dist/SHA256SUMS "$second/dist/SHA256SUMS" || die "a second build gives other artifacts"
  echo "package: a second build in $second gives the same SHA256SUMS"
}

case "${1:-}" in
  linux32 | sanitize)
    build "$1"
    run_tests "$1"
    ;;
  win32)
    build win32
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
    for test in term_evaluator_test index_reader_test; do
      "${memcheck[@]}" "build-dynamic/tests/$test"
    done
    ;;
  lint)
    reuse lint  # every file says its licence and copyright (REUSE)
    git ls-files '*.cpp' '*.h' '*.c' | xargs clang-format --dry-run --Werror
    build lint >/dev/null  # compile commands and the manual page
    clang-tidy -p build-lint --quiet src/*.cpp
    cppcheck --enable=warning,style,performance,portability --error-exitcode=1 --inline-suppr \
      --std=c++17 --quiet -I src src/
    cppcheck --enable=warning,style,performance,portability --error-exitcode=1 --inline-suppr \
      --std=c++17 --quiet -DTRIBONACCI_PROBE -I src src/term_evaluator.cpp
    mandoc -Tlint -Wall build-lint/tribonacci.1
    ;;
  mutants)
    python3 scripts/mutants.py --jobs "${JOBS:-$(nproc)}"
    ;;
  package)
    work=build-package
    rm -rf "$work"
    mkdir -p "$work"
    check_release_refuses
    scripts/release.sh dist
    version=$(sed -n 's/^tribonacci_\(.*\)_amd64\.deb$/\1/p' <(ls dist))
    [ -n "$version" ] || die "no amd64 package in dist/"
    (cd dist && sha256sum -c SHA256SUMS)
    sums_in_c_order dist/SHA256SUMS
    check_deb "dist/tribonacci_${version}_amd64.deb" amd64
    check_deb "dist/tribonacci_${version}_i386.deb" i386
    check_tarball "dist/tribonacci-${version}-Linux-x86_64.tar.gz"
    check_zip "dist/tribonacci-${version}-win32.zip"
    check_reproducible
    ls -l dist
    ;;
  *)
    echo "usage: $0 linux32|win32|sanitize|fuzz [seconds]|valgrind|lint|mutants|package" >&2
    exit 2
    ;;
esac
