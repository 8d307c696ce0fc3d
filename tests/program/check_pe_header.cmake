# Fails unless the PE header of PROGRAM, a Windows executable, asks for ASLR (DYNAMIC_BASE)
# and DEP (NX_COMPAT) in its DllCharacteristics, and names as the oldest Windows it runs on
# (its OS and subsystem versions) the one the build states: Windows MINIMUM, version VERSION.
#
#   cmake -DOBJDUMP=... -DPROGRAM=... -DMINIMUM=Vista -DVERSION=6.0 -P check_pe_header.cmake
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

foreach(field OSystem Subsystem)
  if(NOT dump MATCHES "Major${field}Version[ \t]+([0-9]+)\nMinor${field}Version[ \t]+([0-9]+)")
    message(FATAL_ERROR "no ${field} version in the header of ${PROGRAM}")
  endif()
  if(NOT "${CMAKE_MATCH_1}.${CMAKE_MATCH_2}" STREQUAL VERSION)
    message(FATAL_ERROR "${PROGRAM}'s header names Windows ${CMAKE_MATCH_1}.${CMAKE_MATCH_2} as "
                        "its ${field} version; the build states Windows ${MINIMUM} (${VERSION})")
  endif()
endforeach()
