#!/usr/bin/env bash
# Run inside a fresh system (scripts/fresh-system.sh) by the package leg: installs each .deb
# given with apt-get, as a user would, runs the program and renders its manual page, then
# removes the package and fails if a file of it is left.
#
#   scripts/check-installed.sh VERSION DEB...
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
set -euo pipefail
version=$1
shift

# Stops with a message.
die() {
  echo "installed: $*" >&2
  exit 1
}

# Installs the .deb $1, uses the program and its manual page, and removes it again.
check_installed() {
  local files file shown got
  apt-get install -y -qq "$1" >/dev/null
  [ "$(command -v tribonacci)" = /usr/bin/tribonacci ] || die "tribonacci is not /usr/bin/tribonacci"
  got=$(echo 42 | tribonacci)
  [ "$got" = 41773032 ] || die "tribonacci answered '$got' for 42"
  shown=$(man --warnings tribonacci 2>/tmp/man.err)
  grep -q 'print a term of the tribonacci sequence' <<<"$shown" ||
    die "man tribonacci does not show the manual page"
  [[ $(tail -n 1 <<<"$shown") == "tribonacci $version "* ]] ||
    die "man tribonacci's footer is '$(tail -n 1 <<<"$shown")', not tribonacci $version"
  if grep -q 'BSD' <<<"$(head -n 1 <<<"$shown")$(tail -n 1 <<<"$shown")"; then
    die "man tribonacci's header or footer names BSD"
  fi
  [ ! -s /tmp/man.err ] || die "man tribonacci warns: $(cat /tmp/man.err)"
  files=$(dpkg -L tribonacci)
  dpkg -r tribonacci >/dev/null
  for file in $files; do
    [[ $file != *tribonacci* ]] || [ ! -e "$file" ] || die "$file is left after dpkg -r"
  done
  echo "installed: $1 installs, runs, shows its manual page and removes cleanly"
}

apt-get update -qq
apt-get install -y -qq --no-install-recommends man-db >/dev/null
for deb in "$@"; do
  arch=$(dpkg-deb -f "$deb" Architecture)
  if [ "$arch" != "$(dpkg --print-architecture)" ]; then
    dpkg --add-architecture "$arch"
    apt-get update -qq
  fi
  check_installed "$deb"
done
