# Fails unless the unstripped program PROGRAM holds none of the C++ runtime's exception
# machinery (throwing, the emergency exception pool, the C++ personality routine) nor its
# polymorphic memory resources: code that a whole run would map, relocate and start up for
# nothing.
#
#   cmake -DNM=... -DPROGRAM=... -P check_no_exception_code.cmake
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
cmake_minimum_required(VERSION 3.20)

set(unwanted "__cxa_throw|__cxa_allocate_exception|emergency_pool|__gxx_personality_v0"
             "|memory_resource")
string(JOIN "" unwanted ${unwanted})

execute_process(COMMAND "${NM}" -C "${PROGRAM}" OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} ${PROGRAM} failed: ${status}")
endif()
if(NOT symbols MATCHES " _?main\n")
  message(FATAL_ERROR "${PROGRAM} has no symbol main: is it stripped?")
endif()
string(REGEX MATCHALL "[^\n]*(${unwanted})[^\n]*" found "${symbols}")
if(found)
  list(JOIN found "\n  " found)
  message(FATAL_ERROR "${PROGRAM} links exception or memory-resource code:\n  ${found}")
endif()
