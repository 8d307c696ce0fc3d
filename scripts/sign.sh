#!/usr/bin/env bash
# Signs FILE with the release key, as apt and the README's steps want a signature, whatever the
# caller's gpg.conf says: with the key of the fingerprint TRIBONACCI_SIGNING_KEY alone (FPR!),
# in the caller's GNUPGHOME, over a SHA-512 digest named here. Writes CLEARSIGNED (as an
# InRelease) and DETACHED (an armoured detached signature, as Release.gpg or SHA256SUMS.asc),
# each unless given as an empty name, and verifies each at once as apt does (sqv, or gpgv
# refusing SHA-1) against the key as exported; a signature that fails is removed. Its
# arguments are those reprepro gives a SignWith hook.
#
#   TRIBONACCI_SIGNING_KEY=FPR scripts/sign.sh FILE CLEARSIGNED DETACHED
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
set -euo pipefail
[ $# -eq 3 ] || { echo "usage: TRIBONACCI_SIGNING_KEY=FPR $0 FILE CLEARSIGNED DETACHED" >&2; exit 2; }
file=$1 clearsigned=$2 detached=$3

# Stops with a message.
die() {
  echo "sign: $*" >&2
  exit 1
}

key=${TRIBONACCI_SIGNING_KEY:-}
key=${key// /}
[[ $key =~ ^[0-9A-Fa-f]{40}$ ]] || die "TRIBONACCI_SIGNING_KEY is no key's 40-hex fingerprint: '$key'"
gpg=(gpg --batch --yes --quiet --no-auto-check-trustdb --local-user "$key!" --digest-algo SHA512)
source "$(dirname "$0")/signing-agent.sh"
note_agent  # called alone, it ends the agent it starts; under release.sh, that one's kept
work=$(mktemp -d)
trap 'rm -rf "$work"; end_own_agent' EXIT
gpg --batch --quiet --export --export-options export-minimal "$key!" >"$work/key.gpg"
[ -s "$work/key.gpg" ] || die "GNUPGHOME holds no key $key"

# Fails, removing signature $1, unless it verifies FILE (or is the clearsigned FILE, when $2
# says clearsigned) with the exported key, as apt verifies: by sqv, where it is here and the
# signature detached (Debian 12's sqv reads no clearsigned file), else by gpgv refusing SHA-1.
verified() {
  local status=0 out=$work/verified
  if [ "$2" = clearsigned ]; then
    gpgv --weak-digest SHA1 --keyring "$work/key.gpg" "$1" >"$out" 2>&1 || status=$?
  elif command -v sqv >/dev/null; then
    sqv --keyring "$work/key.gpg" "$1" "$file" >"$out" 2>&1 || status=$?
  else
    gpgv --weak-digest SHA1 --keyring "$work/key.gpg" "$1" "$file" >"$out" 2>&1 || status=$?
  fi
  [ "$status" -eq 0 ] || { rm -f "$1"; die "$1 does not verify with $key: $(cat "$out")"; }
}

if [ -n "$clearsigned" ]; then
  "${gpg[@]}" --clearsign --output "$clearsigned" "$file"
  verified "$clearsigned" clearsigned
fi
if [ -n "$detached" ]; then
  "${gpg[@]}" --armor --detach-sign --output "$detached" "$file"
  verified "$detached" detached
fi
