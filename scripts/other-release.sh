#!/usr/bin/env bash
# The other-release leg: a fresh minimal system of the other supported Debian release (13,
# trixie, on 12; 12, bookworm, on 13), made by debootstrap from the archive this machine's
# apt uses, with a clean clone of this checkout's HEAD in it. There it installs what the
# lean set needs (scripts/install-deps.sh lean) and runs README's two commands, the lint leg
# and the arm64 target under qemu-user; with --all, the whole of .ci/run instead. Needs root.
#
#   scripts/other-release.sh [--all] [DIR]    DIR: where the system goes (default
#                                             build-other-release/, removed afterwards)
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
set -euo pipefail
cd "$(dirname "$0")/.."

all=false
if [ "${1:-}" = --all ]; then
  all=true
  shift
fi
root=$(realpath -m -- "${1:-build-other-release}")

. /etc/os-release
case "$VERSION_CODENAME" in
  bookworm) other=trixie ;;
  trixie) other=bookworm ;;
  *)
    echo "other-release: this is $PRETTY_NAME, neither Debian 12 nor 13" >&2
    exit 1
    ;;
esac
archive=$(apt-get indextargets --format '$(REPO_URI)' | grep -v -- '-security/' | grep -m1 '/debian/$')

# Unmounts and removes the system, whatever state the leg stopped in.
clean_up() {
  umount -R "$root/proc" "$root/dev" "$root/sys" 2>/dev/null || true
  rm -rf --one-file-system "$root"
}
clean_up
trap clean_up EXIT

echo "other-release: Debian $other from $archive into $root"
command -v debootstrap >/dev/null || apt-get install -y -qq --no-install-recommends debootstrap
log=$(mktemp)
debootstrap --variant=minbase "$other" "$root" "$archive" >"$log" 2>&1 || {
  cat "$log" >&2
  exit 1
}
rm -f "$log"
cp /etc/resolv.conf "$root/etc/resolv.conf"
# This machine's own certificate authorities (as for a TLS-inspecting proxy), which the
# system's ca-certificates takes in when it is installed there.
mkdir -p "$root/usr/local/share/ca-certificates"
cp -r /usr/local/share/ca-certificates/. "$root/usr/local/share/ca-certificates/" 2>/dev/null || true
mount -t proc proc "$root/proc"
mount --rbind /dev "$root/dev"
mount --rbind /sys "$root/sys"
git clone -q "$PWD" "$root/src/tribonacci"
cp -r ../shared "$root/src/shared" 2>/dev/null || true  # where .ci/run finds it, if it is here

if $all; then
  run='TRIBONACCI_OTHER_RELEASE=inside bash .ci/run'
else
  test_command=$(scripts/readme-command.sh test)
  sample_command=$(scripts/readme-command.sh sample)
  run="scripts/install-deps.sh lean && ($sample_command) && ($test_command) &&
    scripts/check.sh lint && scripts/check.sh arm64"
fi
chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root CI="${CI:-}" \
  LANG=C.UTF-8 ${NODE_EXTRA_CA_CERTS:+NODE_EXTRA_CA_CERTS=$NODE_EXTRA_CA_CERTS} bash -c "set -euo pipefail; apt-get update -qq && apt-get install -y -qq \
  --no-install-recommends git ca-certificates >/dev/null && cd /src/tribonacci && $run"
echo "other-release: Debian $other passes"
