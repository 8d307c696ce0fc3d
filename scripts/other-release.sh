#!/usr/bin/env bash
# The other-release leg: a fresh minimal system of the other supported Debian release (13,
# trixie, on 12; 12, bookworm, on 13), made by scripts/fresh-system.sh, with a clean clone
# of this checkout's HEAD in it. There it builds the Debian package from the source as a
# Debian maintainer would, from what apt-get build-dep installs alone
# (scripts/check-debian-build.sh), then installs what the lean set needs
# (scripts/install-deps.sh lean arm64) and runs README's two commands, the lint leg and the
# arm64 target under qemu-user; with --all, the whole of .ci/run instead. Needs root.
#
#   scripts/other-release.sh [--all] [DIR]    DIR: where the system goes, a new or empty
#                                             folder (default: a new build-other-release.*
#                                             in the tree); removed afterwards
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

. /etc/os-release
case "$VERSION_CODENAME" in
  bookworm) other=trixie ;;
  trixie) other=bookworm ;;
  *)
    echo "other-release: this is $PRETTY_NAME, neither Debian 12 nor 13" >&2
    exit 1
    ;;
esac
root=${1:-}
if [ -z "$root" ]; then
  root=$(mktemp -d "$PWD/build-other-release.XXXXXX")
  trap 'rmdir "$root" 2>/dev/null || true' EXIT  # in case the system is never made
fi

if $all; then
  run='TRIBONACCI_OTHER_RELEASE=inside bash .ci/run'
else
  run="v=\$(sed -n 's/^project(tribonacci VERSION \\([^ )]*\\).*/\\1/p' CMakeLists.txt) &&
    mkdir /src/debian-source && git archive --prefix=tribonacci-\$v/ HEAD |
      gzip >/src/debian-source/tribonacci_\$v.orig.tar.gz &&
    tar -xzf /src/debian-source/tribonacci_\$v.orig.tar.gz -C /src/debian-source &&
    cp -r debian /src/debian-source/tribonacci-\$v/ &&
    apt-get install -y -qq --no-install-recommends dpkg-dev >/dev/null &&
    (cd /src/debian-source && dpkg-source -b tribonacci-\$v >/dev/null) &&
    scripts/check-debian-build.sh /src/debian-source/tribonacci_*.dsc &&
    scripts/install-deps.sh lean arm64 && ($(scripts/readme-command.sh sample)) &&
    ($(scripts/readme-command.sh test)) && scripts/check.sh lint && scripts/check.sh arm64"
fi
echo "other-release: Debian $other in $root"
scripts/fresh-system.sh --ro "$PWD:/src/checkout" --env CI --env NODE_EXTRA_CA_CERTS \
  "$other" "$root" bash -c "set -euo pipefail
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends git ca-certificates >/dev/null
  git -c safe.directory='*' clone -q /src/checkout /src/tribonacci
  cd /src/tribonacci
  $run"
echo "other-release: Debian $other passes"
