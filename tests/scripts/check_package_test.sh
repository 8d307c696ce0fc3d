#!/usr/bin/env bash
# Tests that scripts/check-package.sh refuses a release folder whose SHA256SUMS does not list
# exactly the release's files, each once, before any longer check, naming the file: copies of
# the release folder DIR (a SHA256SUMS of each's own, signed again when the caller has DIR's
# key, TRIBONACCI_SIGNING_KEY in GNUPGHOME) with the zip's line taken out,
# a line twice, the zip taken out, a file added, and a file added with its line.
#
#   tests/scripts/check_package_test.sh DIR
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
set -euo pipefail
[ $# -eq 1 ] && [ -d "$1" ] || { echo "usage: $0 DIR" >&2; exit 2; }
source "$(dirname "$0")/../../scripts/work.sh"
dist=  # set by absolute
absolute dist "$1"
cd "$(dirname "$0")/../.."
source tests/scripts/testing.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/tmp"
version=$(ls "$dist" | sed -n 's/^tribonacci-\([0-9][^-]*\)\.tar\.gz$/\1/p')
zip=tribonacci-$version-win32.zip

# Fails unless check-package.sh refuses the copy of DIR that the commands in $1 change (run
# in the copy, a whole one: TMPDIR may be on another file system), saying $2.
refused() {
  local copy=$work/copy status=0
  rm -rf "$copy"
  cp -a "$dist" "$copy"
  (cd "$copy" && bash -c "$1")
  if [ -f "$copy/SHA256SUMS.asc" ] && [ -n "${TRIBONACCI_SIGNING_KEY:-}" ]; then
    rm "$copy/SHA256SUMS.asc"
    scripts/sign.sh "$copy/SHA256SUMS" "" "$copy/SHA256SUMS.asc"
  fi
  TMPDIR=$work/tmp scripts/check-package.sh "$copy" >"$work/out" 2>&1 || status=$?
  if [ "$status" -eq 0 ]; then
    fail "check-package passes a release where $1"
  elif ! grep -qF "$2" "$work/out"; then
    fail "check-package, where $1, does not say '$2': $(tail -n 5 "$work/out")"
  fi
}

refused "sed -i '/ $zip\$/d' SHA256SUMS" "SHA256SUMS lacks $zip, a file of the release"
refused "sed -i '/ $zip\$/p' SHA256SUMS" "SHA256SUMS lists $zip twice"
refused "rm $zip" "lacks $zip, which SHA256SUMS lists"
refused "echo notes >notes.txt" "holds notes.txt, which is no file of this release"
refused "echo notes >notes.txt && sha256sum notes.txt >>SHA256SUMS &&
  LC_ALL=C sort -k 2 -o SHA256SUMS SHA256SUMS" \
  "SHA256SUMS lists notes.txt, which is no file of this release"

[ "$failures" -eq 0 ] || exit 1
echo "check_package_test: SHA256SUMS without a file, with one twice, with a file that is" \
  "missing, and a file of no release, with or without its line, are refused, naming it"
