#!/usr/bin/env bash
# Tests that the Debian tools the legs run leave the caller's mounts as they were where the
# mounts are shared, as systemd makes a whole machine's: in a mount namespace of the test's
# own, cut off from the machine's first and then made shared within, a fresh system of
# scripts/systems.sh (mmdebstrap, through debian_tool) is made and ended, by root and by a
# user of the test's own, whose accounts and ranges of ids exist in that namespace alone;
# afterwards the namespace must hold every mount it held before. It needs root, to make the
# namespace (CI runs it as root); run by another user, it says that it does not run.
#
#   tests/scripts/mounts_test.sh
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
set -euo pipefail
cd "$(dirname "$0")/../.."
if [ "$(id -u)" -ne 0 ]; then
  echo "mounts_test: not run: it needs root, to make a namespace whose mounts are shared"
  exit 0
fi
work=$(mktemp -d)
chmod 711 "$work"
trap 'rm -rf "$work"' EXIT

# Runs in the test's namespace: makes its mounts shared, then makes a fresh system as root
# and as the test's user, and fails if a mount is gone after either.
# shellcheck disable=SC2016
inside='set -euo pipefail
  work=$1
  mount --make-rshared /
  mounts() { awk "{ print \$5 }" /proc/self/mountinfo | sort; }
  gone() { comm -23 <(printf "%s\n" "$1") <(mounts) | paste -sd " "; }
  before=$(mounts)
  (source scripts/systems.sh && TMPDIR=$work in_fresh_system bookworm -- true) >"$work/root.log" 2>&1 ||
    { tail -n 20 "$work/root.log"; echo "FAIL: in_fresh_system fails as root"; exit 1; }
  lost=$(gone "$before")
  [ -z "$lost" ] || { echo "FAIL: as root, a fresh system unmounted $lost"; exit 1; }
  echo "ok: as root, a fresh system leaves the shared mounts as they were"
  # A user of the namespace alone: its account and ranges in copies of the files, bound
  # over them here (the namespace is cut off from the machine, so they stay in it).
  start=$(cat /etc/subuid /etc/subgid 2>/dev/null |
    awk -F: "\$2 + \$3 > end { end = \$2 + \$3 } END { print (end > 100000 ? end : 100000) }")
  for file in passwd group subuid subgid; do cp "/etc/$file" "$work/$file" 2>/dev/null || : >"$work/$file"; done
  echo "tribonacci-mounts:x:60999:60999::$work/home:/bin/bash" >>"$work/passwd"
  echo "tribonacci-mounts:x:60999:" >>"$work/group"
  echo "tribonacci-mounts:$start:65536" >>"$work/subuid"
  echo "tribonacci-mounts:$start:65536" >>"$work/subgid"
  for file in passwd group subuid subgid; do
    [ -e "/etc/$file" ] || touch "/etc/$file"
    mount --bind "$work/$file" "/etc/$file"
  done
  mkdir -m 700 "$work/home" "$work/tmp"
  chown 60999:60999 "$work/home" "$work/tmp"
  chmod 711 "$work/tmp"
  before=$(mounts)
  runuser -u tribonacci-mounts -- env HOME="$work/home" TMPDIR="$work/tmp" bash -c \
    "source scripts/systems.sh && in_fresh_system bookworm -- true" >"$work/user.log" 2>&1 ||
    { tail -n 20 "$work/user.log"; echo "FAIL: in_fresh_system fails as a user"; exit 1; }
  lost=$(gone "$before")
  [ -z "$lost" ] || { echo "FAIL: as a user, a fresh system unmounted $lost"; exit 1; }
  runuser -u tribonacci-mounts -- bash -c "source scripts/work.sh && remove_tree $work/tmp/*" 2>/dev/null || true
  echo "ok: as a user, a fresh system leaves the shared mounts as they were"'
unshare --mount --propagation private -- bash -c "$inside" _ "$work"
echo "mounts_test: all passed"
