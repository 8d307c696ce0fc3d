#!/usr/bin/env bash
# Prints one of the two commands README.md starts with: the indented line after its heading.
#
#   scripts/readme-command.sh sample   "Build and run on a sample input:"
#   scripts/readme-command.sh test     "Build and run the whole test suite:"
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
set -euo pipefail
case "${1:-}" in
  sample) heading='Build and run on a sample input:' ;;
  test) heading='Build and run the whole test suite:' ;;
  *)
    echo "usage: $0 sample|test" >&2
    exit 2
    ;;
esac
command=$(awk -v heading="$heading" '$0 == heading { found = 1; next }
  found && /^    / { sub(/^    /, ""); print; exit }' "$(dirname "$0")/../README.md")
[ -n "$command" ] || { echo "README.md has no command after '$heading'" >&2; exit 1; }
echo "$command"
