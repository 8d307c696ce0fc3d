#!/usr/bin/env bash
# The other-release leg: the other supported Debian release (13, trixie, on 12; 12, bookworm,
# on 13), as an ordinary user. In a fresh system of it (scripts/systems.sh), with a clean
# clone of this checkout's HEAD, it installs what the lean set needs (scripts/install-deps.sh
# lean arm64) and runs README's two commands, the lint leg and the arm64 target under
# qemu-user. Beside that, it makes the source release of HEAD here (scripts/release.sh
# --source) and checks Debian's source package of it in that release
# (scripts/check-debian.sh --release).
#
#   scripts/other-release.sh
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
set -euo pipefail
[ $# -eq 0 ] || { echo "usage: $0" >&2; exit 2; }
cd "$(dirname "$0")/.."
source scripts/beside.sh
source scripts/systems.sh

case "$(. /etc/os-release && echo "$VERSION_CODENAME")" in
  bookworm) other=trixie ;;
  trixie) other=bookworm ;;
  *)
    echo "other-release: this is $(. /etc/os-release && echo "$PRETTY_NAME"), neither Debian 12 nor 13" >&2
    exit 1
    ;;
esac
work=$(mktemp -d "${TMPDIR:-/tmp}/tribonacci-other-release.XXXXXX")
trap 'end_work "$work" $? other-release' EXIT
end_with_signals
tools_tmpdir "$work"

echo "other-release: Debian $other"
git clone -q --no-local . "$work/tribonacci"
# shellcheck disable=SC2016
legs='set -euo pipefail
  cd /src/tribonacci
  git config --system safe.directory "*"  # the legs have a HOME of their own
  scripts/install-deps.sh lean arm64
  bash -c "$(scripts/readme-command.sh sample)"
  bash -c "$(scripts/readme-command.sh test)"
  scripts/check.sh lint
  scripts/check.sh arm64'
logs=$work
beside legs in_fresh_system "$other" --include ca-certificates,git --in "$work/tribonacci" \
  /src/tribonacci -- bash -c "$legs"
beside debian bash -c 'cd "$1" && scripts/release.sh --source "$2/source" &&
  cd "$3" && scripts/check-debian.sh --release "$4" "$2"/source/tribonacci_*.dsc' _ \
  "$work/tribonacci" "$work" "$PWD" "$other"
collect || { echo "other-release: Debian $other fails" >&2; exit 1; }
echo "other-release: Debian $other passes"
