#!/usr/bin/env bash
# Tests of system_tarball (scripts/systems.sh), the cache of the build systems that sbuild and
# autopkgtest take, with a stand-in for mmdebstrap that records each call and writes a small
# tarball of the release named: the cache is the project's own, so a file of the user's at
# sbuild's own place is never touched; garbage at the project's place, a tarball changed
# since it was made, one of another release and one older than a day are each made anew; a
# sound one is taken as it is; a failed mmdebstrap leaves nothing; and of two callers at once
# one makes it and the other takes it.
#
#   tests/scripts/systems_test.sh
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
set -euo pipefail
cd "$(dirname "$0")/../.."
source tests/scripts/testing.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/bin" "$work/home/.cache/sbuild"
cat >"$work/bin/mmdebstrap" <<'STUB'
#!/bin/bash
# Writes a tarball holding usr/lib/os-release of the release named before the output.
set -e
args=("$@")
for i in "${!args[@]}"; do
  if [[ ${args[$i]} != --* ]]; then release=${args[$i]} output=${args[$((i + 1))]}; break; fi
done
echo "$release" >>"$STUB_CALLS"
[ -z "${STUB_FAILS:-}" ] || exit 1
[ -z "${STUB_SLOW:-}" ] || sleep 2
tree=$(mktemp -d)
mkdir -p "$tree/usr/lib"
echo "VERSION_CODENAME=$release" >"$tree/usr/lib/os-release"
tar -C "$tree" -cf "$output" ./usr/lib/os-release
rm -rf "$tree"
STUB
chmod +x "$work/bin/mmdebstrap"
export PATH=$work/bin:$PATH HOME=$work/home STUB_CALLS=$work/calls
unset XDG_CACHE_HOME TRIBONACCI_CACHE  # the default place, in the HOME of the test
cached=$work/home/.cache/tribonacci/systems/bookworm-amd64.tar

# Prints how many times mmdebstrap has been called.
calls() {
  if [ -f "$STUB_CALLS" ]; then wc -l <"$STUB_CALLS"; else echo 0; fi
}

# Fails unless system_tarball for bookworm prints the cached path, and calls mmdebstrap $1
# more times than before (0 or 1); $2 names the case.
taken() {
  local before got
  before=$(calls)
  got=$(source scripts/systems.sh && system_tarball bookworm) || { fail "$2: system_tarball fails"; return; }
  [ "$got" = "$cached" ] || fail "$2: system_tarball gives $got"
  [ "$(($(calls) - before))" -eq "$1" ] || fail "$2: mmdebstrap ran $(($(calls) - before)) times, not $1"
  [ "$(tar -xOf "$cached" ./usr/lib/os-release)" = VERSION_CODENAME=bookworm ] ||
    fail "$2: the cached tarball is not bookworm's"
}

echo "the user's own" >"$work/home/.cache/sbuild/bookworm-amd64.tar"
touch -d '3 days ago' "$work/home/.cache/sbuild/bookworm-amd64.tar"
mkdir -p "${cached%/*}"
echo garbage >"$cached"
taken 1 "garbage in the cache"
[ "$(cat "$work/home/.cache/sbuild/bookworm-amd64.tar")" = "the user's own" ] ||
  fail "sbuild's own cached tarball of the user's was changed"
taken 0 "a sound tarball of today"
echo more >>"$cached"
taken 1 "a tarball changed since it was made"
touch -d '2 days ago' "$cached"
taken 1 "a tarball older than a day"
(source scripts/systems.sh && system_tarball trixie) >/dev/null
mv "$work/home/.cache/tribonacci/systems/trixie-amd64.tar" "$cached"
mv "$work/home/.cache/tribonacci/systems/trixie-amd64.tar.sha256" "$cached.sha256"
taken 1 "trixie's tarball in bookworm's place"
rm "$cached" "$cached.sha256"
if (source scripts/systems.sh && STUB_FAILS=1 system_tarball bookworm) >/dev/null 2>&1; then
  fail "system_tarball passes when mmdebstrap fails"
fi
left=$(cd "${cached%/*}" && find . -mindepth 1 ! -name '.*.lock')
[ -z "$left" ] || fail "a failed mmdebstrap left $left"

# Two at once, where there is none: one makes it, the other waits and takes it.
made_before=$(calls)
(source scripts/systems.sh && STUB_SLOW=1 system_tarball bookworm) >"$work/first" 2>&1 &
first=$!
(source scripts/systems.sh && STUB_SLOW=1 system_tarball bookworm) >"$work/second" 2>&1 &
second=$!
wait "$first" || fail "the first of two at once fails: $(cat "$work/first")"
wait "$second" || fail "the second of two at once fails: $(cat "$work/second")"
made=$(($(calls) - made_before))
[ "$made" -eq 1 ] || fail "two at once ran mmdebstrap $made times, not once"

[ "$failures" -eq 0 ] || exit 1
echo "systems_test: the system cache is the project's own, checked before it is used"
