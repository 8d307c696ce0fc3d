# Runs the program once on a given standard input and checks its exact standard output,
# standard error and exit status.
#
#   cmake -DCASE=name -DPROGRAM=... [-DEMULATOR=...] -DINPUT_FILE=... [-DARGS=a;b]
#         [-DOUTPUT_FILE=... | -DSTDOUT_AS=closed|sealed|close_fails|over_limit -DWITH_STDOUT=...]
#         -DEXPECT_STDOUT=... -DEXPECT_STDERR=... [-DREASON=ENAME -DERRNO_TEXT=...]
#         -DEXPECT_STATUS=... [-DCRLF_OK=ON] -P run_console_case.cmake
#
# EXPECT_STDOUT and EXPECT_STDERR are one line each, given without its newline; empty means
# nothing at all is written. With OUTPUT_FILE, standard output goes there and is not checked;
# with STDOUT_AS the WITH_STDOUT program starts it on a failing standard output, and a case
# that this machine cannot make prints "skipped: <why>" and passes. REASON names
# an errno whose message, as the ERRNO_TEXT program prints it, ends the expected stderr line
# after ": ". CRLF_OK accepts "\r\n" as a line end, as a Windows console program writes it.
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
cmake_minimum_required(VERSION 3.20)

set(scratch "${CMAKE_CURRENT_BINARY_DIR}/console-${CASE}")
set(check_stdout OFF)
if(NOT OUTPUT_FILE)
  set(OUTPUT_FILE "${scratch}.out")
  set(check_stdout ON)
endif()

set(launcher ${EMULATOR})
if(STDOUT_AS)
  # with_stdout, a program of the target too, starts the emulator on the failing output.
  set(launcher ${EMULATOR} "${WITH_STDOUT}" ${STDOUT_AS} ${EMULATOR})
endif()

if(DEFINED REASON)
  execute_process(COMMAND ${EMULATOR} "${ERRNO_TEXT}" ${REASON} OUTPUT_VARIABLE reason
                  RESULT_VARIABLE reason_status)
  string(STRIP "${reason}" reason)
  if(NOT reason_status EQUAL 0 OR reason STREQUAL "")
    message(FATAL_ERROR "case ${CASE}: ${ERRNO_TEXT} knows no message for ${REASON}")
  endif()
  string(APPEND EXPECT_STDERR ": ${reason}")
endif()

execute_process(
  COMMAND ${launcher} "${PROGRAM}" ${ARGS}
  INPUT_FILE "${INPUT_FILE}"
  OUTPUT_FILE "${OUTPUT_FILE}"
  ERROR_FILE "${scratch}.err"
  RESULT_VARIABLE status)

if(STDOUT_AS AND status EQUAL 77)
  # with_stdout cannot make that standard output on this machine: ctest counts it skipped.
  file(READ "${scratch}.err" why)
  message("skipped: ${why}")
  return()
endif()

# Sets OUT to the text of FILE with its line ends spelled out as \n (and \r).
function(read_shown file out)
  file(READ "${file}" text)
  if(CRLF_OK)
    string(REPLACE "\r\n" "\n" text "${text}")
  endif()
  string(REPLACE "\r" "\\r" text "${text}")
  string(REPLACE "\n" "\\n" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Sets OUT to LINE and its newline, spelled out as read_shown does; nothing for no line.
function(line_shown line out)
  if(line STREQUAL "")
    set(${out} "" PARENT_SCOPE)
  else()
    set(${out} "${line}\\n" PARENT_SCOPE)
  endif()
endfunction()

set(failures "")
if(NOT status STREQUAL "${EXPECT_STATUS}")
  string(APPEND failures "exit status: expected ${EXPECT_STATUS}, got ${status}\n")
endif()

if(check_stdout)
  read_shown("${OUTPUT_FILE}" got)
  line_shown("${EXPECT_STDOUT}" want)
  if(NOT got STREQUAL want)
    string(APPEND failures "stdout: expected \"${want}\", got \"${got}\"\n")
  endif()
endif()

read_shown("${scratch}.err" got)
line_shown("${EXPECT_STDERR}" want)
if(NOT got STREQUAL want)
  string(APPEND failures "stderr: expected \"${want}\", got \"${got}\"\n")
endif()

if(failures)
  message(FATAL_ERROR "case ${CASE}:\n${failures}")
endif()
