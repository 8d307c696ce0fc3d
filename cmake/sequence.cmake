# The description of the sequence from doc/sequence.txt, for the documents the build makes.
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT

# Sets VAR to the text of FILE without its comment lines, as lines ending in newlines.
function(tribonacci_sequence file var)
  file(STRINGS "${file}" lines REGEX "^[^#]")
  list(JOIN lines "\n" text)
  set(${var} "${text}\n" PARENT_SCOPE)
endfunction()
