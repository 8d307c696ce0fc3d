# Makes README.txt, the guide in the Windows zip: doc/windows.txt.in without its comment
# lines and with its @-names filled in, then the manual page rendered as plain text; ASCII
# with CRLF line ends, so that both "type" and Notepad show it as written.
#
#   cmake -DTEMPLATE=... -DMANUAL=tribonacci.1 -DMANDOC=mandoc -DVERSION=1.2.3
#         -DWINDOWS_MINIMUM=Vista -DWINDOWS_VERSION=6.0 -DOUTPUT=README.txt -P windows_guide.cmake
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
cmake_minimum_required(VERSION 3.20)

file(READ "${TEMPLATE}" guide)
string(REGEX REPLACE "^(#[^\n]*\n)+" "" guide "${guide}")
string(CONFIGURE "${guide}" guide @ONLY)

execute_process(COMMAND "${MANDOC}" -Tascii "${MANUAL}"
                OUTPUT_VARIABLE manual RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${MANDOC} -Tascii ${MANUAL} failed: ${status}")
endif()
string(ASCII 8 backspace)
string(REGEX REPLACE ".${backspace}" "" manual "${manual}")  # bold and underline overstrikes
string(APPEND guide "\n${manual}")
if(guide MATCHES "[^\n -~]")
  message(FATAL_ERROR "the Windows guide holds a character that is not plain ASCII")
endif()
string(REPLACE "\n" "\r\n" guide "${guide}")
file(WRITE "${OUTPUT}" "${guide}")
