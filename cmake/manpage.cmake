# Makes the manual page from its template: the date of SOURCE_DATE_EPOCH (or today), the
# version, the description of the sequence (doc/sequence.txt, each sentence on a line of its
# own as mdoc wants) and the DIAGNOSTICS list from README.md's table of messages.
#
#   cmake -DREADME=... -DSEQUENCE=... -DTEMPLATE=... -DOUTPUT=... -DVERSION=1.2.3
#         [-DEPOCH=seconds] -P manpage.cmake
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
cmake_minimum_required(VERSION 3.20)
include("${CMAKE_CURRENT_LIST_DIR}/readme_messages.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/sequence.cmake")

if(EPOCH)
  set(ENV{SOURCE_DATE_EPOCH} "${EPOCH}")
endif()
string(TIMESTAMP month "%B" UTC)
string(TIMESTAMP day "%d" UTC)
string(TIMESTAMP year "%Y" UTC)
math(EXPR day "${day}")  # no leading zero
set(MANUAL_DATE "${month} ${day}, ${year}")

tribonacci_sequence("${SEQUENCE}" TERM)
string(REGEX REPLACE "\\. +" ".\n" TERM "${TERM}")
string(STRIP "${TERM}" TERM)

# One .It line and its sentence per message; a reason becomes the argument "reason".
readme_messages("${README}" whens messages)
set(DIAGNOSTICS "")
foreach(when message IN ZIP_LISTS whens messages)
  string(REGEX REPLACE ": <reason>$" " : Ar reason" item "${message}")
  string(SUBSTRING "${when}" 0 1 first)
  string(SUBSTRING "${when}" 1 -1 rest)
  string(TOUPPER "${first}" first)
  string(APPEND DIAGNOSTICS ".It Li ${item}\n${first}${rest}.\n")
endforeach()
string(STRIP "${DIAGNOSTICS}" DIAGNOSTICS)
configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
