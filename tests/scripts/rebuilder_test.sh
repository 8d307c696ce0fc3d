#!/usr/bin/env bash
# Tests of scripts/rebuilder.sh on release folder DIR, as the package leg makes it: it takes
# the rebuilder's key by its full fingerprint alone, and it refuses to record a rebuild whose
# bytes differ from the release's (a copy of DIR whose amd64 .deb changed, SHA256SUMS with
# it), naming the file, and writes no metadata.
#
#   TRIBONACCI_REBUILDER_KEY=FPR GNUPGHOME=... tests/scripts/rebuilder_test.sh DIR
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
set -euo pipefail
[ $# -eq 1 ] && [ -d "$1" ] || { echo "usage: $0 DIR" >&2; exit 2; }
dist=$(realpath -- "$1")
cd "$(dirname "$0")/../.."
source tests/scripts/testing.sh
source scripts/work.sh
work=$(mktemp -d)
chmod 711 "$work"
trap 'remove_tree "$work"' EXIT

for key in "" "${TRIBONACCI_REBUILDER_KEY:0:16}" "rebuilder <test@invalid>"; do
  status=0
  TRIBONACCI_REBUILDER_KEY=$key scripts/rebuilder.sh "$dist" "$work/out" 2>"$work/err" ||
    status=$?
  [ "$status" -eq 2 ] && grep -q "full fingerprint" "$work/err" ||
    fail "rebuilder.sh takes TRIBONACCI_REBUILDER_KEY='$key' (status $status)"
done
passed "rebuilder.sh takes the rebuilder's key by its full fingerprint alone"

cp -a "$dist" "$work/release"
deb=$(cd "$work/release" && ls tribonacci_*_amd64.deb)
echo changed >>"$work/release/$deb"
line=$(cd "$work/release" && sha256sum "$deb")
awk -v deb="$deb" -v line="$line" '$2 == deb { print line; next } 1' "$dist/SHA256SUMS" \
  >"$work/release/SHA256SUMS"
status=0
TMPDIR=$work scripts/rebuilder.sh "$work/release" "$work/out" >"$work/log" 2>&1 || status=$?
[ "$status" -ne 0 ] || fail "rebuilder.sh records a rebuild that differs from the release"
grep -q "differs from .* in: .*$deb" "$work/log" ||
  fail "rebuilder.sh does not name $deb: $(tail -n 3 "$work/log")"
[ ! -e "$work/out" ] || fail "rebuilder.sh writes $(find "$work/out" -type f) for a rebuild that differs"
passed "rebuilder.sh refuses to record a rebuild that differs from the release, naming $deb"

[ "$failures" -eq 0 ] || exit 1
echo "rebuilder_test: all passed"
