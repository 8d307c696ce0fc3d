#!/usr/bin/env bash
# Lints manual page $1 with mandoc at every level, style included, and fails on any message
# but one: the page names its operating system ("tribonacci <version>") in .Os on purpose,
# since groff's man otherwise fills in "BSD", and mandoc's NetBSD style frowns on that.
#
#   scripts/lint-manual.sh PAGE
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
set -euo pipefail
messages=$(mandoc -Tlint -Wall "$1" 2>&1 || true)
messages=$(grep -v 'STYLE: operating system explicitly specified: Os tribonacci' <<<"$messages" || true)
if [ -n "$messages" ]; then
  printf '%s\n' "$messages" >&2
  exit 1
fi
