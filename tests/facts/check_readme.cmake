# Fails unless README.md holds the description of the sequence (doc/sequence.txt) word for
# word, and its table of messages reads the same when its cells are padded and its
# alignment row aligned, as Markdown formatters write them.
#
#   cmake -DREADME=... -DSEQUENCE=... -DSOURCE_DIR=... -DWORK=<scratch file> -P check_readme.cmake
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
cmake_minimum_required(VERSION 3.20)
include("${SOURCE_DIR}/cmake/readme_messages.cmake")
include("${SOURCE_DIR}/cmake/sequence.cmake")

# Sets VAR to TEXT with every run of white space one blank.
function(folded text var)
  string(REGEX REPLACE "[ \t\r\n]+" " " text "${text}")
  set(${var} "${text}" PARENT_SCOPE)
endfunction()

file(READ "${README}" readme)
tribonacci_sequence("${SEQUENCE}" sequence)
folded("${readme}" readme_folded)
folded("${sequence}" sequence_folded)
string(STRIP "${sequence_folded}" sequence_folded)
string(FIND "${readme_folded}" "${sequence_folded}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "README.md does not hold the description in ${SEQUENCE}:\n${sequence}")
endif()

readme_messages("${README}" whens messages)
string(REGEX REPLACE "\\|[ \t]*([^|\n]*[^| \t\n])[ \t]*" "|   \\1   " padded "${readme}")
string(REPLACE "|   ---   |   ---   |" "| :----- | -----: |" padded "${padded}")
file(WRITE "${WORK}" "${padded}")
readme_messages("${WORK}" padded_whens padded_messages)
if(NOT padded_whens STREQUAL whens OR NOT padded_messages STREQUAL messages)
  message(FATAL_ERROR "the table of messages reads otherwise once padded:\n"
                      "${padded_whens}\n${padded_messages}")
endif()
