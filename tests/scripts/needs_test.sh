#!/usr/bin/env bash
# Tests that ci/leg.sh names what a leg lacks before it starts anything, in one line:
# the package leg with sbuild missing from PATH, without a range of subordinate ids for its
# user (as root, in a mount namespace of the test's own where /etc/subuid is empty), and with
# a TMPDIR that the ids of that range cannot pass through. Each must fail at once, saying so,
# and leave its TMPDIR empty.
#
#   tests/scripts/needs_test.sh
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
set -euo pipefail
cd "$(dirname "$0")/../.."
source tests/scripts/testing.sh
work=$(mktemp -d)
chmod 711 "$work"
trap 'rm -rf "$work"' EXIT

# Fails unless the package leg, run by the command in the arguments with TMPDIR $tmp, fails
# within a minute saying $said in one line, and leaves $tmp empty.
refused() {
  local status=0 out
  out=$(TMPDIR=$tmp timeout 60 "$@" 2>&1) || status=$?
  if [ "$status" -eq 0 ] || [ "$status" -eq 124 ]; then
    fail "$case: the package leg does not fail at once (status $status)"
  elif [ "$(wc -l <<<"$out")" -ne 1 ] || ! grep -qF "$said" <<<"$out"; then
    fail "$case: the package leg does not say '$said' in one line: $out"
  fi
  [ -z "$(ls -A "$tmp")" ] || fail "$case: the package leg left $(ls -A "$tmp")"
}

# What the package leg needs, as it says with nothing on PATH but what ci/leg.sh itself runs;
# a stand-in for each that this machine lacks, so that each case below meets its own fault.
mkdir "$work/bare" "$work/stubs" "$work/bin"
for command in bash env realpath dirname; do ln -s "$(command -v "$command")" "$work/bare/"; done
listed=$(PATH=$work/bare ci/leg.sh package-release "$work/made" 2>&1 || true)
listed=$(sed -n 's/^leg: the package leg needs \(.*\), which this machine lacks.*/\1/p' <<<"$listed")
[ -n "$listed" ] || fail "with an empty PATH the package leg does not name what it needs"
for command in $listed; do
  command -v "$command" >/dev/null || printf '#!/bin/sh\nexit 0\n' >"$work/stubs/$command"
done
chmod +x "$work/stubs"/* 2>/dev/null || true
# A PATH of every command of this one and the stand-ins but sbuild.
IFS=: read -r -a folders <<<"$work/stubs:$PATH"
for folder in "${folders[@]}"; do
  for command in "$folder"/*; do
    name=${command##*/}
    [ -x "$command" ] && [ "$name" != sbuild ] && [ ! -e "$work/bin/$name" ] || continue
    ln -s "$command" "$work/bin/$name"
  done
done
case="without sbuild" said="the package leg needs sbuild, which this machine lacks"
tmp=$(mktemp -d "$work/tmp.XXXXXX")
chmod 711 "$tmp"
refused env PATH="$work/bin" ci/leg.sh package-release "$work/made"

export PATH=$work/stubs:$PATH
case="with a TMPDIR of mode 700" said="cannot pass through" tmp=$(mktemp -d "$work/tmp.XXXXXX")
refused ci/leg.sh package-release "$work/made"

if [ "$(id -u)" -eq 0 ]; then
  : >"$work/subuid"
  case="without a range of ids" said="needs a range of ids for root in /etc/subuid"
  tmp=$(mktemp -d "$work/tmp.XXXXXX")
  chmod 711 "$tmp"
  refused unshare --mount --propagation private -- bash -c \
    "mount --bind \"\$1\" /etc/subuid && exec ci/leg.sh package-release \"\$2\"" _ "$work/subuid" \
    "$work/made"
else
  echo "needs_test: not tried without a range of ids, which needs root to hide /etc/subuid"
fi

[ "$failures" -eq 0 ] || exit 1
echo "needs_test: the package leg names what it lacks before it starts anything"
