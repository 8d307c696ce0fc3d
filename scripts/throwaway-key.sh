# Sourced by the scripts that sign with a key made for one run, never a real one: each lives
# in a GNUPGHOME of its own, with an agent started in the caller's process group (gpg's own
# would leave it, as a daemon), so that the agent ends with the run even when the run is
# killed, and is ended before the folder is removed.
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
# shellcheck source=scripts/signing-agent.sh
source "$(dirname "${BASH_SOURCE[0]}")/signing-agent.sh"

# Makes a sign-only Ed25519 key with user id $2, no passphrase, in GNUPGHOME $1 (made, with
# its agent, if new), and prints its fingerprint.
make_throwaway_key() {
  local status
  if [ ! -d "$1" ]; then
    mkdir -m 700 "$1"
    start_agent "$1"
  fi
  status=$(GNUPGHOME=$1 gpg --batch --yes --quiet --no-autostart --status-fd 1 --passphrase "" \
    --quick-gen-key "$2" ed25519 sign never 2>&1) || { printf '%s\n' "$status" >&2; return 1; }
  sed -n 's/^\[GNUPG:\] KEY_CREATED [BP] \([0-9A-F]\{40\}\).*/\1/p' <<<"$status"
}

# Ends the gpg agent of GNUPGHOME $1 and removes that folder.
remove_throwaway_key() {
  GNUPGHOME=$1 gpgconf --kill all 2>/dev/null || true
  GNUPGHOME=$1 gpgconf --remove-socketdir 2>/dev/null || true
  rm -rf "$1"
}
