#!/usr/bin/env bash
# The legs of CI, each one runnable alone; .ci/run installs what they need and runs them all.
#
#   scripts/check.sh --list      the legs, in the order that all runs them, and what each does
#   scripts/check.sh LEG [ARG]   one leg (fuzz takes its seconds, 60 by default; package a
#                                release folder to check, made afresh without one)
#   scripts/check.sh all         every leg in order, each one's time printed, then a table of
#                                each leg's status and seconds; it stops at the first failure
#                                (the other release runs beside the other legs, its output
#                                shown in its turn)
#
# Each configuration is a preset of CMakePresets.json, built in build-<preset>/; there is a
# leg for each target's preset of packaging/targets.tsv but the native one, whose suite is
# README's test command. Every leg runs as an ordinary user; the package and other-release
# legs make Debian systems in user namespaces, for which the user needs ranges in /etc/subuid
# and /etc/subgid (CONTRIBUTING.md). A leg's work ends with it (scripts/beside.sh).
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
set -euo pipefail
self=$(realpath -- "$0")
caller=$PWD  # where a folder named relatively is
cd "$(dirname "$0")/.."
source scripts/wine.sh
source scripts/targets.sh
source scripts/beside.sh
source scripts/throwaway-key.sh

jobs=${JOBS:-4}

# The legs, in order, each with what it does; the targets' legs are added below, before
# scripts.
legs=(sample tests bench lint sanitize fuzz valgrind mutants)
declare -A does=(
  [sample]="README's first command: the native build and a run on 42, which must print 41773032"
  [tests]="README's test command: the native build and the whole test suite"
  [bench]="the benchmarks, once each and briefly (their times are not judged)"
  [lint]="reuse, clang-format, clang-tidy, cppcheck, mandoc -Tlint, the facts written twice, shellcheck, no pipe that fails by chance"
  [sanitize]="the whole test suite built by clang with AddressSanitizer, LeakSanitizer and UBSan"
  [fuzz]="the reader's libFuzzer target, for ARG seconds (60)"
  [valgrind]="memcheck, leaks included, of the program and the unit tests, on the dynamic build"
  [mutants]="mutation testing: does a test see each one-line fault of src/*.cpp?"
  [scripts]="the tests of the scripts: what the suite and a leg need, memcheck's verdicts, the system cache, the machine's mounts, a wine session's end, the pipes lint, a release's care for its folder and key, the repository's publication, a leg's end on Ctrl-C"
  [package]="a release (ARG, or one made and signed afresh), used as a user would, built by Debian's tools, rebuilt from its source"
  [other-release]="the other Debian release, 12 or 13, in a fresh system: build, tests, lint, arm64, and Debian's build"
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
  cppcheck=(cppcheck "--enable=warning,style,performance,portability" --error-exitcode=1
    --inline-suppr --std=c++17 --quiet)
  # cppcheck 2.11 and later (Debian 13) cut branch analysis short unless told, and say so.
  # The whole help is read first: grep -q would stop early and fail the pipe by SIGPIPE.
  help=$(cppcheck --help)
  if grep -q -- --check-level <<<"$help"; then cppcheck+=(--check-level=exhaustive); fi
  "${cppcheck[@]}" -I src src/
  "${cppcheck[@]}" -DTRIBONACCI_PROBE -I src src/term_evaluator.cpp
  scripts/lint-manual.sh build-lint/tribonacci.1
  scripts/release.sh --check
  git ls-files -z '*.sh' .ci/run | xargs -0 shellcheck -x --shell=bash --severity=warning
  scripts/lint-pipes.py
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
  build dynamic
  scripts/memcheck.sh build-dynamic/tribonacci \
    build-dynamic/tests/unit/{term_evaluator_test,index_reader_test,node_arena_test}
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
  local test
  for test in missing_tools memcheck needs systems mounts wine lint_pipes release \
    apt_repository beside; do
    "tests/scripts/${test}_test.sh"
  done
}

leg_package() {
  local dist=${1:-} fingerprint next debs
  run=$(mktemp -d "${TMPDIR:-/tmp}/tribonacci-package-leg.XXXXXX")  # the exit trap's too
  logs=$run
  trap 'status=$?; [ ! -d "$run/keys" ] || remove_throwaway_key "$run/keys"
    end_work "$run" "$status" package' EXIT
  end_with_signals
  if [ -z "$dist" ]; then
    # Signed by a throwaway key, made for this run and removed after it, never the caller's.
    fingerprint=$(make_throwaway_key "$run/keys" 'tribonacci test releases, a throwaway key <test@invalid>')
    # A next key beside it in the keyring package, as in a rotation.
    next=$(make_throwaway_key "$run/keys" 'tribonacci test releases, the next key <test@invalid>')
    export GNUPGHOME=$run/keys TRIBONACCI_SIGNING_KEY=$fingerprint
    export TRIBONACCI_KEYRING_KEYS=$next
    dist=$run/dist
    scripts/release.sh "$dist" &
    wait $!
  fi
  dist=$(cd "$caller" && realpath -- "$dist")
  beside contents scripts/check-package.sh "$dist"
  beside refusals tests/scripts/check_package_test.sh "$dist"
  beside interrupted tests/scripts/interrupt_test.sh "$dist"
  mapfile -t debs < <(find "$dist" -maxdepth 1 -name 'tribonacci*.deb' | sort)
  beside debian scripts/check-debian.sh "$dist"/tribonacci_*.dsc "${debs[@]}"
  if [ -f "$dist/SHA256SUMS.asc" ]; then
    beside signed scripts/check-signed-release.sh "$dist"
  else
    echo "package: $dist is unsigned: no downloader's checks of its signature and repository"
  fi
  beside rebuild env -u TRIBONACCI_SIGNING_KEY -u GNUPGHOME scripts/check-rebuild.sh "$dist"
  collect
}

leg_other-release() {
  scripts/other-release.sh
}

# The commands that a leg needs beyond the build's, checked before it starts: for the legs
# that make Debian systems, the first ones it would miss late.
declare -A needs=(
  [scripts]="gpg gpgv gpg-agent reprepro dpkg-deb python3 valgrind cc mmdebstrap newuidmap
    newgidmap wine i686-w64-mingw32-gcc"
  [package]="sbuild mmdebstrap autopkgtest lintian reprotest faketime cme npm node gpg gpgv sqv
    reprepro dpkg-deb dpkg-source unzip zip strip-nondeterminism wine qemu-aarch64 qemu-arm
    newuidmap newgidmap ip"
  [other-release]="sbuild mmdebstrap autopkgtest lintian git newuidmap newgidmap ip"
)
# The package of each command whose name is not its own.
declare -A package_of=([gpg]=gnupg [gpg-agent]=gpg-agent [dpkg-deb]=dpkg [dpkg-source]=dpkg-dev
  [node]=nodejs [cc]=gcc [qemu-aarch64]=qemu-user [qemu-arm]=qemu-user [newuidmap]=uidmap
  [newgidmap]=uidmap [i686-w64-mingw32-gcc]=gcc-mingw-w64-i686 [ip]=iproute2)

# Fails, saying in one line what is missing and how to get it, unless this machine has what
# leg $1 needs: its commands, and for a leg that makes Debian systems in user namespaces, the
# user's ranges of subordinate ids and a TMPDIR that the ids of the range can pass through.
check_needs() {
  local command missing=() packages=() user folder
  for command in ${needs[$1]:-}; do
    command -v "$command" >/dev/null || missing+=("$command")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    for command in "${missing[@]}"; do
      [[ " ${packages[*]} " == *" ${package_of[$command]:-$command} "* ]] ||
        packages+=("${package_of[$command]:-$command}")
    done
    echo "check: the $1 leg needs ${missing[*]}, which this machine lacks: run" \
      "scripts/install-deps.sh as root, or sudo apt-get install ${packages[*]}" >&2
    exit 1
  fi
  [[ " ${needs[$1]:-} " == *" mmdebstrap "* ]] || return 0
  user=$(id -un)
  if ! grep -q "^$user:" /etc/subuid 2>/dev/null || ! grep -q "^$user:" /etc/subgid 2>/dev/null; then
    if [ "$user" = root ]; then
      echo "check: the $1 leg needs a range of ids for root in /etc/subuid and /etc/subgid:" \
        "scripts/install-deps.sh gives root one" >&2
    else
      echo "check: the $1 leg needs a range of ids for $user in /etc/subuid and /etc/subgid:" \
        "sudo usermod --add-subuids 100000-165535 --add-subgids 100000-165535 $user (a range" \
        "no other user's overlaps; CONTRIBUTING.md)" >&2
    fi
    exit 1
  fi
  folder=$(realpath -- "${TMPDIR:-/tmp}")
  while [ "$folder" != / ]; do
    (("0$(stat -c %a "$folder")" & 1)) || {
      echo "check: the $1 leg's Debian systems are owned by the ids of $user's range, which" \
        "cannot pass through $folder (TMPDIR ${TMPDIR:-/tmp}): name a TMPDIR whose folders" \
        "others may pass through (chmod o+x), such as /tmp" >&2
      exit 1
    }
    folder=$(dirname "$folder")
  done
}

# Removes the leg's TMPDIR, $leg_tmp, but where the leg failed and left its logs there; for
# the exit trap.
end_leg() {
  local status=$?
  remove_tree "$leg_tmp/home" || true
  if [ "$status" -ne 0 ] && [ -n "$(ls -A "$leg_tmp")" ]; then
    echo "check: logs in $leg_tmp" >&2
  else
    remove_tree "$leg_tmp"
  fi
  exit "$status"
}

# Runs leg $1 with the rest of the arguments, once it has what it needs, in a TMPDIR of its
# own and with a HOME of its own in it, the project's cache (TRIBONACCI_CACHE) its one folder
# of the user's home; fails when the leg fails, when it writes into that HOME, or when it
# leaves anything else in that TMPDIR (which is then removed).
run_leg() {
  local leg=$1 status=0
  shift
  check_needs "$leg"
  export TRIBONACCI_CACHE=${TRIBONACCI_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tribonacci}
  leg_tmp=$(mktemp -d "${TMPDIR:-/tmp}/tribonacci-$leg.XXXXXX")
  chmod 711 "$leg_tmp"  # the ids of the user's range pass through to the Debian systems
  mkdir -m 700 "$leg_tmp/home"
  trap end_leg EXIT
  end_with_signals
  (
    export TMPDIR=$leg_tmp HOME=$leg_tmp/home
    unset XDG_CACHE_HOME XDG_CONFIG_HOME XDG_DATA_HOME XDG_STATE_HOME
    if [ -n "${target_preset_leg[$leg]:-}" ]; then leg_target "$leg"; else "leg_$leg" "$@"; fi
  ) &
  wait $! || status=$?
  if [ -n "$(ls -A "$leg_tmp/home")" ]; then
    echo "check: the $leg leg wrote into HOME, where no leg may but in $TRIBONACCI_CACHE:" \
      "$(cd "$leg_tmp/home" && find . -mindepth 1 -maxdepth 3 | paste -sd ' ')" >&2
    status=1
  fi
  remove_tree "$leg_tmp/home"
  if [ "$status" -eq 0 ] && [ -n "$(ls -A "$leg_tmp")" ]; then
    echo "check: the $leg leg left in its TMPDIR: $(ls -A "$leg_tmp" | paste -sd ' ')" >&2
    remove_tree "$leg_tmp"/* "$leg_tmp"/.[!.]* 2>/dev/null || true
    status=1
  fi
  return "$status"
}

# Runs every leg in order, each in a process of its own, printing its time; then the table.
# The other release, which waits mostly on apt and dpkg in systems of its own, runs beside
# all the others from the start, its output shown in its turn.
run_all() {
  local leg start status=0 summary=() failed='' other_start=''
  logs=$(mktemp -d "${TMPDIR:-/tmp}/tribonacci-check.XXXXXX")
  trap 'rm -rf "$logs"' EXIT
  end_with_signals
  beside other-release "$self" other-release
  other_start=$SECONDS
  for leg in "${legs[@]}"; do
    # The other release, started first, is waited for and judged whatever failed before it.
    if [ -n "$failed" ] && [ "$leg" != other-release ]; then
      summary+=("$leg" "not run" -)
      continue
    fi
    echo "== $leg: ${does[$leg]}"
    start=$SECONDS
    if [ "$leg" = other-release ]; then
      start=$other_start
      collect || failed=$leg
    else
      "$self" "$leg" &
      wait $! || failed=$leg
    fi
    summary+=("$leg" "$([ "$failed" = "$leg" ] && echo failed || echo passed)" $((SECONDS - start)))
    echo "== $leg: ${summary[-2]} in $((SECONDS - start)) s"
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
