# Fails unless the PE header of PROGRAM, a Windows executable, asks for ASLR (DYNAMIC_BASE)
# and DEP (NX_COMPAT) in its DllCharacteristics, and names as the oldest Windows it runs on
# (its OS and subsystem versions) the one README states as "Windows <name> (<x.y>) or later".
#
#   cmake -DOBJDUMP=... -DPROGRAM=... -DREADME=README.md -P check_pe_header.cmake
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
cmake_minimum_required(VERSION 3.20)

execute_process(COMMAND "${OBJDUMP}" -p "${PROGRAM}" OUTPUT_VARIABLE dump RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${PROGRAM} failed: ${status}")
endif()
# objdump names each flag on a line of its own below the DllCharacteristics value.
if(NOT dump MATCHES "DllCharacteristics[ \t]+([0-9a-fA-F]+)((\n[ \t]+[A-Z_]+)*)")
  message(FATAL_ERROR "no DllCharacteristics in the header of ${PROGRAM}")
endif()
set(value "${CMAKE_MATCH_1}")
set(flags "${CMAKE_MATCH_2}")
set(missing "")
foreach(flag DYNAMIC_BASE NX_COMPAT)
  if(NOT flags MATCHES "[ \t]${flag}(\n|$)")
    list(APPEND missing ${flag})
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "${PROGRAM} lacks ${missing} in DllCharacteristics (${value})")
endif()

file(READ "${README}" readme)
string(REGEX MATCHALL "Windows [A-Za-z0-9 ]+ \\([0-9]+\\.[0-9]+\\) or later" stated "${readme}")
list(REMOVE_DUPLICATES stated)
list(LENGTH stated count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "README states ${count} oldest Windows versions, not one: ${stated}")
endif()
string(REGEX MATCH "\\(([0-9]+)\\.([0-9]+)\\)" _ "${stated}")
set(want "${CMAKE_MATCH_1}.${CMAKE_MATCH_2}")
foreach(field OSystem Subsystem)
  if(NOT dump MATCHES "Major${field}Version[ \t]+([0-9]+)\nMinor${field}Version[ \t]+([0-9]+)")
    message(FATAL_ERROR "no ${field} version in the header of ${PROGRAM}")
  endif()
  if(NOT "${CMAKE_MATCH_1}.${CMAKE_MATCH_2}" STREQUAL want)
    message(FATAL_ERROR "${PROGRAM}'s header names Windows ${CMAKE_MATCH_1}.${CMAKE_MATCH_2} as "
                        "its ${field} version; README states ${stated}")
  endif()
endforeach()
