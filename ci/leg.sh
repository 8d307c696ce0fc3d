#!/usr/bin/env bash
# Runs one leg of CI, or one part of a leg: what ci/CMakeLists.txt makes each test of the
# `ci` preset run (`ctest --preset ci -N` lists them). First it checks what the leg needs and
# names, in one line, what is missing; then it runs the leg in a TMPDIR of its own with a
# HOME of its own in it, and fails when the leg fails, writes into that HOME, or leaves
# anything else in that TMPDIR. The project's cache, TRIBONACCI_CACHE (~/.cache/tribonacci),
# is the one folder of the user's home a leg uses.
#
#   ci/leg.sh LEG [ARG...]     LEG one of those the usage lists
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
set -euo pipefail
# ctest leaves its log open in each test (descriptor 3), and Debian 13's apt, in mmdebstrap,
# fails with a descriptor it did not expect: a leg holds 0, 1 and 2 alone (and bash's 255).
for fd in /proc/$$/fd/*; do
  fd=${fd##*/}
  [ "$fd" -le 2 ] || [ "$fd" -eq 255 ] || eval "exec $fd>&-"
done
cd "$(dirname "$0")/.."
source scripts/targets.sh
source scripts/work.sh

# The commands that a leg needs beyond the build's, checked before it starts.
declare -A needs=(
  [script]="gpg gpgv gpg-agent reprepro dpkg-deb python3 valgrind cc mmdebstrap newuidmap
    newgidmap wine i686-w64-mingw32-gcc"
  [package]="sbuild mmdebstrap autopkgtest lintian cme npm node gpg gpgv sqv reprepro
    dpkg-deb dpkg-source unzip zip strip-nondeterminism wine qemu-aarch64 qemu-arm newuidmap
    newgidmap ip"
  [other-release]="sbuild mmdebstrap autopkgtest lintian git newuidmap newgidmap ip"
)
# The package of each command whose name is not its own.
declare -A package_of=([gpg]=gnupg [dpkg-deb]=dpkg [dpkg-source]=dpkg-dev [node]=nodejs
  [cc]=gcc [qemu-aarch64]=qemu-user [qemu-arm]=qemu-user [newuidmap]=uidmap
  [newgidmap]=uidmap [i686-w64-mingw32-gcc]=gcc-mingw-w64-i686 [ip]=iproute2)

# Fails, saying in one line what is missing and how to get it, unless this machine has what
# the legs of kind $1 need: their commands, and for those that make Debian systems in user
# namespaces, the user's ranges of subordinate ids and a TMPDIR that the ids of the range can
# pass through.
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
    die "the $1 leg needs ${missing[*]}, which this machine lacks: run" \
      "scripts/install-deps.sh as root, or sudo apt-get install ${packages[*]}"
  fi
  [[ " ${needs[$1]:-} " == *" mmdebstrap "* ]] || return 0
  user=$(id -un)
  if ! grep -q "^$user:" /etc/subuid 2>/dev/null || ! grep -q "^$user:" /etc/subgid 2>/dev/null; then
    [ "$user" != root ] ||
      die "the $1 leg needs a range of ids for root in /etc/subuid and /etc/subgid:" \
        "scripts/install-deps.sh gives root one"
    die "the $1 leg needs a range of ids for $user in /etc/subuid and /etc/subgid: sudo" \
      "usermod --add-subuids 100000-165535 --add-subgids 100000-165535 $user (a range no" \
      "other user's overlaps; CONTRIBUTING.md)"
  fi
  folder=$(realpath -- "${TMPDIR:-/tmp}")
  while [ "$folder" != / ]; do
    (("0$(stat -c %a "$folder")" & 1)) ||
      die "the $1 leg's Debian systems are owned by the ids of $user's range, which cannot" \
        "pass through $folder (TMPDIR ${TMPDIR:-/tmp}): name a TMPDIR whose folders others" \
        "may pass through (chmod o+x), such as /tmp"
    folder=$(dirname "$folder")
  done
}

# Stops with a message.
die() {
  echo "leg: $*" >&2
  exit 1
}

# Configures and builds preset $1.
build() {
  cmake --preset "$1"
  cmake --build --preset "$1" -j"$jobs"
}

leg_sample() {
  local out
  out=$(bash -c "$(scripts/readme-command.sh sample)")
  printf '%s\n' "$out"
  [ "${out##*$'\n'}" = 41773032 ] || die "the sample run did not end with 41773032"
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
  if grep -q 'ERROR OCCURRED' <<<"$out"; then die "a benchmark's peer disagrees with f2"; fi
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
  help=$(cppcheck --help)
  if grep -q -- --check-level <<<"$help"; then cppcheck+=(--check-level=exhaustive); fi
  "${cppcheck[@]}" -I src src/
  "${cppcheck[@]}" -DTRIBONACCI_PROBE -I src src/term_evaluator.cpp
  scripts/lint-manual.sh build-lint/tribonacci.1
  scripts/release.sh --check
  git ls-files -z '*.sh' .ci/run | xargs -0 shellcheck -x --shell=bash --severity=warning
  scripts/lint-pipes.sh
}

leg_sanitize() {
  build sanitize
  ctest --preset sanitize -j"$jobs"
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
  python3 scripts/mutants.py --jobs "$jobs"
}

# The whole test suite of target preset $1, built and run.
leg_target() {
  build "$1"
  if [ "$1" = win32 ]; then
    source scripts/wine.sh
    trap stop_wine EXIT
    start_wine build-win32
  fi
  ctest --preset "$1" -j"$jobs"
}

# One of the tests of the scripts, tests/scripts/$1_test.sh.
leg_script() {
  "tests/scripts/$1_test.sh"
}

# Makes in folder $1 the release the package leg checks, signed by a throwaway key made for
# it in $1/keys (never the caller's; a next key beside it in the keyring package, as in a
# rotation), into $1/dist, and writes $1/env, what the checks of it set.
leg_package-release() {
  local fingerprint next rebuilder
  source scripts/throwaway-key.sh
  rm -rf "$1"
  mkdir -p "$1"
  fingerprint=$(make_throwaway_key "$1/keys" 'tribonacci test releases, a throwaway key <test@invalid>')
  next=$(make_throwaway_key "$1/keys" 'tribonacci test releases, the next key <test@invalid>')
  rebuilder=$(make_throwaway_key "$1/keys" 'tribonacci test releases, a rebuilder <test@invalid>')
  GNUPGHOME=$1/keys stop_agent  # each signing run starts its own, and ends it
  GNUPGHOME=$1/keys TRIBONACCI_SIGNING_KEY=$fingerprint TRIBONACCI_KEYRING_KEYS=$next \
    TRIBONACCI_REBUILDERS=$rebuilder scripts/release.sh "$1/dist"
  printf 'export GNUPGHOME=%q TRIBONACCI_SIGNING_KEY=%q TRIBONACCI_REBUILDER_KEY=%q\n' \
    "$1/keys" "$fingerprint" "$rebuilder" >"$1/env"
}

# Runs the check of the package leg's release in folder $1 that the arguments after it name
# (a script and its arguments, DIST standing for the release's folder and MADE for $1), with
# its keys.
leg_package() {
  local made=$1 arg args=() status
  shift
  [ -f "$made/env" ] || die "no release made in $made (the package-release test makes it)"
  source "$made/env"
  for arg; do
    arg=${arg//DIST/$made/dist}
    args+=("${arg//MADE/$made}")
  done
  # The keys in a GNUPGHOME of this test's own: the tests that sign run side by side, and
  # each signing run starts and ends an agent of that home's.
  mkdir -m 700 "$TMPDIR/keys"
  tar -C "$GNUPGHOME" --exclude='S.*' -cf - . | tar -C "$TMPDIR/keys" -xf -
  GNUPGHOME=$TMPDIR/keys "${args[@]}" || status=$?
  source scripts/throwaway-key.sh
  remove_throwaway_key "$TMPDIR/keys"
  return "${status:-0}"
}

# Removes folder $1 that a fixture made: the package leg's release, the other release's source.
leg_clean() {
  source scripts/throwaway-key.sh
  if [ -d "$1/keys" ]; then remove_throwaway_key "$1/keys"; fi
  remove_tree "$1"
}

# The lean legs in a fresh system of the other Debian release, with a clean clone of HEAD:
# README's two commands, the lint leg and the arm64 target, under qemu-user.
leg_other-legs() {
  local work
  source scripts/systems.sh
  work=$(mktemp -d)
  tools_tmpdir "$work"
  git clone -q --no-local . "$work/tribonacci"
  # shellcheck disable=SC2016
  in_fresh_system "$(other_release)" --include ca-certificates,git --in "$work/tribonacci" \
    /src/tribonacci -- bash -c 'set -euo pipefail
      cd /src/tribonacci
      git config --system safe.directory "*"  # the legs have a HOME of their own
      scripts/install-deps.sh lean arm64
      bash -c "$(scripts/readme-command.sh sample)"
      bash -c "$(scripts/readme-command.sh test)"
      ci/leg.sh lint
      ci/leg.sh target arm64'
  remove_tree "$work"
}

# Makes the source release of HEAD in folder $1, for Debian's build in the other release.
leg_other-source() {
  local work
  work=$(mktemp -d)
  git clone -q --no-local . "$work/tribonacci"
  rm -rf "$1"
  (cd "$work/tribonacci" && scripts/release.sh --source "$1")
  rm -rf "$work"
}

# Prints the other supported Debian release: 13 (trixie) on 12, 12 (bookworm) on 13.
other_release() {
  case "$(. /etc/os-release && echo "$VERSION_CODENAME")" in
    bookworm) echo trixie ;;
    trixie) echo bookworm ;;
    *) die "this is $(. /etc/os-release && echo "$PRETTY_NAME"), neither Debian 12 nor 13" ;;
  esac
}

# Runs check-debian.sh part $2 on the source release in folder $1, in the other release.
leg_other-debian() {
  scripts/check-debian.sh --release "$(other_release)" --part "$2" "$1"
}

# Removes the leg's TMPDIR, $leg_tmp, but where the leg failed and left its logs there; for
# the exit trap.
end_leg() {
  local status=$?
  # shellcheck disable=SC2046  # the PIDs, one a word
  [ -z "${deadline:-}" ] || kill $(below "$deadline") "$deadline" 2>/dev/null || true
  if [ -n "${leg_tmp:-}" ]; then
    remove_tree "$leg_tmp/home" || true
    end_work "$leg_tmp" "$status" leg
  fi
  exit "$status"
}

usage() {
  echo "usage: $0 sample | tests | bench | lint | sanitize | fuzz [SECONDS] | valgrind |" \
    "mutants | target PRESET | script NAME | package-release DIR | package DIR COMMAND... |" \
    "clean DIR | other-legs | other-source DIR | other-debian DIR PART" >&2
  exit 2
}

[ $# -gt 0 ] && declare -F "leg_$1" >/dev/null || usage
leg=$1
shift
case "$leg" in
  script | package* ) check_needs "${leg%%-*}" ;;
  other-*) check_needs other-release ;;
esac
jobs=${JOBS:-$(nproc)}
export TRIBONACCI_CACHE=${TRIBONACCI_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tribonacci}
leg_tmp=$(mktemp -d "${TMPDIR:-/tmp}/tribonacci-$leg.XXXXXX")
chmod 711 "$leg_tmp"  # the ids of the user's range pass through to the Debian systems
mkdir -m 700 "$leg_tmp/home"
trap end_leg EXIT
ends_with_signals
# Ended by a TERM of its own before ctest's TIMEOUT, which kills without a clean-up.
deadline=
if [[ ${LEG_DEADLINE:-} =~ ^[1-9][0-9]*$ ]]; then
  (sleep "$LEG_DEADLINE" && echo "leg: $leg runs past $LEG_DEADLINE s: ended" >&2 &&
    kill -TERM $$) &
  deadline=$!
fi
status=0
(
  export TMPDIR=$leg_tmp HOME=$leg_tmp/home
  unset XDG_CACHE_HOME XDG_CONFIG_HOME XDG_DATA_HOME XDG_STATE_HOME
  "leg_$leg" "$@"
) &
wait $! || status=$?
if [ -n "$(ls -A "$leg_tmp/home")" ]; then
  echo "leg: $leg wrote into HOME, where no leg may but in $TRIBONACCI_CACHE:" \
    "$(cd "$leg_tmp/home" && find . -mindepth 1 -maxdepth 3 | paste -sd ' ')" >&2
  status=1
fi
remove_tree "$leg_tmp/home"
if [ "$status" -eq 0 ] && [ -n "$(ls -A "$leg_tmp")" ]; then
  echo "leg: $leg left in its TMPDIR: $(ls -A "$leg_tmp" | paste -sd ' ')" >&2
  remove_tree "$leg_tmp"/* "$leg_tmp"/.[!.]* 2>/dev/null || true
  status=1
fi
exit "$status"
