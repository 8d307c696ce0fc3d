# Fails unless what the manual page (doc/tribonacci.1) says is what the program and its
# packages say, naming each place that differs:
#   - every failure message that src/main.cpp prints is in the page's DIAGNOSTICS and in
#     debian/tests/cli, and neither holds another; the Windows guide (doc/windows.txt.in)
#     quotes none but those. A message that ends in the system's text of an error is
#     "tribonacci: <what>: <reason>" here, ".It Li tribonacci: <what> : Ar reason" in the
#     page, and that text itself in the test;
#   - packaging/control.in and debian/control describe the package by the page's .Nd line,
#     and each sentence of their long descriptions is one of the page's DESCRIPTION.
# Run by scripts/release.sh, before a release and in the lint leg, never by the test suite:
# debian/ is not in the source tarball, and Debian's build runs the suite. Without DEBIAN_DIR
# (a release from a source tarball) the checks of debian/ are left out.
#
#   cmake -DSOURCE_DIR=... [-DDEBIAN_DIR=...] -P check_manual.cmake
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
cmake_minimum_required(VERSION 3.20)
find_program(MANDOC mandoc)
if(NOT MANDOC)
  message(FATAL_ERROR "check_manual.cmake needs mandoc (Debian: apt-get install mandoc)")
endif()
set(page "${SOURCE_DIR}/doc/tribonacci.1")
set(problems "")

# The program's messages: its fail() calls, printed as fail() prints them.
file(READ "${SOURCE_DIR}/src/main.cpp" main)
foreach(format [["tribonacci: %s\n"]] [["tribonacci: %s: %s\n"]])
  string(FIND "${main}" "${format}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "src/main.cpp no longer prints ${format}: change this check with it")
  endif()
endforeach()
string(REGEX MATCHALL "fail\\(\"[^\"]*\"[,)]" calls "${main}")
set(printed "")
foreach(call IN LISTS calls)
  string(REGEX MATCH "fail\\(\"([^\"]*)\"([,)])" _ "${call}")
  if(CMAKE_MATCH_2 STREQUAL ",")
    list(APPEND printed "tribonacci: ${CMAKE_MATCH_1}: <reason>")
  else()
    list(APPEND printed "tribonacci: ${CMAKE_MATCH_1}")
  endif()
endforeach()
if(NOT printed)
  message(FATAL_ERROR "no fail(\"...\") call found in src/main.cpp")
endif()

# True in VAR when TEXT is MESSAGE, or MESSAGE with the system's text in place of <reason>.
function(is_message text message var)
  set(${var} FALSE PARENT_SCOPE)
  if(text STREQUAL message)
    set(${var} TRUE PARENT_SCOPE)
  elseif(message MATCHES "^(.*: )<reason>$")
    string(FIND "${text}" "${CMAKE_MATCH_1}" at)
    string(LENGTH "${CMAKE_MATCH_1}" start)
    string(LENGTH "${text}" length)
    if(at EQUAL 0 AND length GREATER start)
      set(${var} TRUE PARENT_SCOPE)
    endif()
  endif()
endfunction()

# True in VAR when is_message holds for TEXT and one of the list MESSAGES, in that order; with
# SWAP, for one of them and TEXT.
function(matches_any text messages var)
  cmake_parse_arguments(PARSE_ARGV 3 m "SWAP" "" "")
  set(${var} FALSE PARENT_SCOPE)
  foreach(message IN LISTS messages)
    if(m_SWAP)
      is_message("${message}" "${text}" found)
    else()
      is_message("${text}" "${message}" found)
    endif()
    if(found)
      set(${var} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

# Adds to problems each message printed that the list TEXTS of PLACE lacks (unless ANY is
# given) and each one of TEXTS that is no message printed.
function(check_messages place texts)
  cmake_parse_arguments(PARSE_ARGV 2 c "ANY" "" "")
  foreach(message IN LISTS printed)
    matches_any("${message}" "${texts}" found SWAP)
    if(NOT found AND NOT c_ANY)
      list(APPEND problems "${place} lacks the message \"${message}\" that src/main.cpp prints")
    endif()
  endforeach()
  foreach(text IN LISTS texts)
    matches_any("${text}" "${printed}" found)
    if(NOT found)
      list(APPEND problems
           "${place} has the message \"${text}\", which src/main.cpp does not print")
    endif()
  endforeach()
  set(problems "${problems}" PARENT_SCOPE)
endfunction()

file(READ "${page}" source)
if(NOT source MATCHES "\n\\.Sh DIAGNOSTICS\n(.*)$")
  message(FATAL_ERROR "${page} has no DIAGNOSTICS section")
endif()
string(REGEX REPLACE "\n\\.Sh .*" "" diagnostics "${CMAKE_MATCH_1}")
string(REGEX MATCHALL "(^|\n)\\.It Li [^\n]*" items "${diagnostics}")
set(listed "")
foreach(item IN LISTS items)
  string(REGEX REPLACE "^\n?\\.It Li " "" item "${item}")
  string(REGEX REPLACE " : Ar reason$" ": <reason>" item "${item}")
  string(REPLACE "\\-" "-" item "${item}")
  list(APPEND listed "${item}")
endforeach()
check_messages("doc/tribonacci.1's DIAGNOSTICS" "${listed}")

file(STRINGS "${SOURCE_DIR}/doc/windows.txt.in" quoted REGEX "^ +tribonacci: ")
list(TRANSFORM quoted STRIP)
list(REMOVE_DUPLICATES quoted)
check_messages("doc/windows.txt.in" "${quoted}" ANY)

if(DEBIAN_DIR)
  file(READ "${DEBIAN_DIR}/tests/cli" cli)
  string(REGEX MATCHALL "['\"]tribonacci: [^'\"]*" expected "${cli}")
  list(TRANSFORM expected REPLACE "^['\"]" "")
  list(REMOVE_DUPLICATES expected)
  check_messages("debian/tests/cli" "${expected}")
endif()

# The descriptions, against the page as mandoc renders it (overstrikes dropped, each run of
# white space one blank).
execute_process(COMMAND "${MANDOC}" -Tascii "${page}" OUTPUT_VARIABLE shown RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${MANDOC} -Tascii ${page} failed: ${status}")
endif()
string(ASCII 8 backspace)
string(REGEX REPLACE ".${backspace}" "" shown "${shown}")
if(NOT shown MATCHES "\nDESCRIPTION\n(.*)$")
  message(FATAL_ERROR "${page} shows no DESCRIPTION")
endif()
string(REGEX REPLACE "\n[^ \n].*" "" description "${CMAKE_MATCH_1}")
string(REGEX REPLACE "[ \t\n]+" " " description "${description}")
if(NOT source MATCHES "\n\\.Nd ([^\n]*)")
  message(FATAL_ERROR "${page} has no .Nd line")
endif()
set(summary "${CMAKE_MATCH_1}")

# Adds to problems what the control file FILE (its name in the tree: NAME) says otherwise.
function(check_control file name)
  file(READ "${file}" control)
  if(NOT control MATCHES "\nDescription: ([^\n]*)((\n [^\n]*)*)")
    list(APPEND problems "${name} has no Description")
    set(problems "${problems}" PARENT_SCOPE)
    return()
  endif()
  if(NOT CMAKE_MATCH_1 STREQUAL summary)
    list(APPEND problems
         "${name}'s Description is \"${CMAKE_MATCH_1}\", the page's .Nd \"${summary}\"")
  endif()
  string(REGEX REPLACE "\n \\.?" " " long "${CMAKE_MATCH_2}")
  string(REGEX REPLACE "[ \t]+" " " long "${long}")
  string(STRIP "${long}" long)
  string(REGEX REPLACE "\\. " ".\n" long "${long}")
  string(REPLACE "\n" ";" sentences "${long}")
  foreach(sentence IN LISTS sentences)
    string(FIND "${description}" "${sentence}" at)
    if(at EQUAL -1)
      list(APPEND problems "${name}'s description says \"${sentence}\", which the page's"
                           " DESCRIPTION does not")
    endif()
  endforeach()
  set(problems "${problems}" PARENT_SCOPE)
endfunction()

check_control("${SOURCE_DIR}/packaging/control.in" packaging/control.in)
if(DEBIAN_DIR)
  check_control("${DEBIAN_DIR}/control" debian/control)
endif()

if(problems)
  list(JOIN problems "\n  " problems)
  message(FATAL_ERROR "the manual page and what else says the same disagree:\n  ${problems}")
endif()
