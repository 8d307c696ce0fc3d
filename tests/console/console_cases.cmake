# End-to-end cases: the built program run on a standard input, its whole output checked.
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT

# STDERR "" means an empty standard error, as CMake 3.31's CMP0174 reads it too.
if(POLICY CMP0174)
  cmake_policy(SET CMP0174 NEW)
endif()

set(case_dir "${CMAKE_CURRENT_BINARY_DIR}/console-cases")
if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  set(crlf_ok ON)
else()
  set(crlf_ok OFF)
endif()

# console_case(NAME INPUT <text> | INPUT_PATH <path> [ARGS ...]
#              [OUTPUT_FILE <path> | STDOUT_AS closed|sealed|close_fails|over_limit]
#              STDOUT <line> STDERR <line> [REASON <errno name>] STATUS <code>)
function(console_case name)
  cmake_parse_arguments(PARSE_ARGV 1 c ""
                        "INPUT;INPUT_PATH;OUTPUT_FILE;STDOUT_AS;STDOUT;STDERR;REASON;STATUS"
                        "ARGS")
  set(input_path "${c_INPUT_PATH}")
  if(NOT input_path)
    set(input_path "${case_dir}/${name}.in")
    file(WRITE "${input_path}" "${c_INPUT}")
  endif()
  set(defines -DCASE=${name} -DPROGRAM=$<TARGET_FILE:tribonacci>
      -DEMULATOR=$<TARGET_PROPERTY:tribonacci,CROSSCOMPILING_EMULATOR>
      -DINPUT_FILE=${input_path} -DEXPECT_STDOUT=${c_STDOUT} -DEXPECT_STATUS=${c_STATUS}
      -DEXPECT_STDERR=${c_STDERR} -DCRLF_OK=${crlf_ok})
  if(c_REASON)
    list(APPEND defines -DREASON=${c_REASON} -DERRNO_TEXT=$<TARGET_FILE:errno_text>)
  endif()
  if(c_OUTPUT_FILE)
    list(APPEND defines -DOUTPUT_FILE=${c_OUTPUT_FILE})
  endif()
  if(c_STDOUT_AS)
    list(APPEND defines -DSTDOUT_AS=${c_STDOUT_AS} -DWITH_STDOUT=$<TARGET_FILE:with_stdout>)
  endif()
  if(c_ARGS)
    string(REPLACE ";" "\\;" args "${c_ARGS}")
    list(APPEND defines "-DARGS=${args}")
  endif()
  add_test(NAME console.${name}
           COMMAND ${CMAKE_COMMAND} ${defines} -P ${CMAKE_CURRENT_SOURCE_DIR}/run_console_case.cmake)
  if(c_STDOUT_AS)
    set_tests_properties(console.${name} PROPERTIES SKIP_REGULAR_EXPRESSION "skipped: ")
  endif()
endfunction()

# The failure messages the cases expect, each without the ": <reason>" that the platform's
# own error text fills in.
set(no_integer "tribonacci: expected an integer index on standard input")
set(too_large "tribonacci: index too large (largest is 2147483647)")
set(too_small "tribonacci: index too small (smallest is -2147483648)")
set(read_error "tribonacci: cannot read standard input")
set(write_error "tribonacci: write error")

console_case(five INPUT "5\n" STDOUT 13 STDERR "" STATUS 0)
console_case(zero INPUT "0\n" STDOUT 1 STDERR "" STATUS 0)
console_case(two INPUT "2\n" STDOUT 2 STDERR "" STATUS 0)
console_case(three INPUT "3\n" STDOUT 4 STDERR "" STATUS 0)
console_case(negative INPUT "-7\n" STDOUT 0 STDERR "" STATUS 0)
console_case(first_reduced INPUT "32\n" STDOUT 81997594 STDERR "" STATUS 0)
console_case(forty_two INPUT "42" STDOUT 41773032 STDERR "" STATUS 0)
console_case(million INPUT "1000000\n" STDOUT 24807011 STDERR "" STATUS 0)
console_case(largest INPUT "2147483647\n" STDOUT 29630746 STDERR "" STATUS 0)
console_case(smallest INPUT "-2147483648\n" STDOUT 0 STDERR "" STATUS 0)
console_case(two_numbers INPUT "  10 20\n" STDOUT 274 STDERR "" STATUS 0)
console_case(trailing_letters INPUT "3abc" STDOUT 4 STDERR "" STATUS 0)
console_case(plus_sign INPUT "+3\n" STDOUT 4 STDERR "" STATUS 0)
console_case(leading_zeros INPUT "0000000000000000000042\n" STDOUT 41773032 STDERR "" STATUS 0)
console_case(crlf_input INPUT "11\r\n" STDOUT 504 STDERR "" STATUS 0)
console_case(arguments_ignored INPUT "5\n" ARGS --help 7 STDOUT 13 STDERR "" STATUS 0)

console_case(empty INPUT "" STDOUT "" STDERR "${no_integer}" STATUS 1)
console_case(blank INPUT " \n\t \n" STDOUT "" STDERR "${no_integer}" STATUS 1)
console_case(word INPUT "seven\n" STDOUT "" STDERR "${no_integer}" STATUS 1)
console_case(lone_sign INPUT "-\n" STDOUT "" STDERR "${no_integer}" STATUS 1)
console_case(past_largest INPUT "2147483648\n" STDOUT "" STDERR "${too_large}" STATUS 1)
console_case(wraps_on_glibc INPUT "4294967296\n" STDOUT "" STDERR "${too_large}" STATUS 1)
console_case(many_digits INPUT "123456789012345678901234567890\n" STDOUT "" STDERR "${too_large}" STATUS 1)
console_case(past_smallest INPUT "-2147483649\n" STDOUT "" STDERR "${too_small}" STATUS 1)

if(NOT CMAKE_SYSTEM_NAME STREQUAL "Windows")
  # A directory opens but cannot be read.
  console_case(unreadable_input INPUT_PATH "${CMAKE_CURRENT_SOURCE_DIR}" STDOUT ""
               STDERR "${read_error}" REASON EISDIR STATUS 1)
endif()
if(EXISTS /dev/full)
  console_case(full_output INPUT "5\n" OUTPUT_FILE /dev/full
               STDERR "${write_error}" REASON ENOSPC STATUS 1)
endif()
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  # What a user gets from "tribonacci >&-"; and a write refused with EPERM, whose value is 1,
  # which the message must still name as errno's own reason.
  console_case(closed_output INPUT "5\n" STDOUT_AS closed STDOUT ""
               STDERR "${write_error}" REASON EBADF STATUS 1)
  console_case(sealed_output INPUT "5\n" STDOUT_AS sealed STDOUT ""
               STDERR "${write_error}" REASON EPERM STATUS 1)
  # The line is written, but closing standard output fails, as NFS can report a lost write.
  console_case(close_fails INPUT "5\n" STDOUT_AS close_fails STDOUT "13"
               STDERR "${write_error}" REASON EIO STATUS 1)
  # A file past the size limit, with SIGXFSZ ignored (not ignored, the signal ends the program).
  console_case(over_size_limit INPUT "5\n" STDOUT_AS over_limit STDOUT ""
               STDERR "${write_error}" REASON EFBIG STATUS 1)
endif()
