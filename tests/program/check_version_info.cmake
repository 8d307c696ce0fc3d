# Fails unless PROGRAM, a Windows executable, carries version information for VERSION
# (major.minor.patch): the numeric file and product versions, and the strings that
# Explorer's Properties -> Details shows, the copyright line COPYRIGHT among them.
#
#   cmake -DWINDRES=... -DPROGRAM=... -DVERSION=1.2.3 -DCOPYRIGHT=... -P check_version_info.cmake
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
cmake_minimum_required(VERSION 3.20)

execute_process(COMMAND "${WINDRES}" -i "${PROGRAM}" -O rc OUTPUT_VARIABLE rc
                ERROR_VARIABLE error RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${WINDRES} cannot read the resources of ${PROGRAM}: ${error}")
endif()
if(NOT rc MATCHES "VERSIONINFO")
  message(FATAL_ERROR "${PROGRAM} has no version information")
endif()

string(REPLACE "." ", " numeric "${VERSION}")
set(failures "")
foreach(field FILEVERSION PRODUCTVERSION)
  if(NOT rc MATCHES "\n *${field} ${numeric}, 0\n")
    string(APPEND failures "${field} is not ${numeric}, 0\n")
  endif()
endforeach()
foreach(pair "FileVersion=${VERSION}" "ProductVersion=${VERSION}" "ProductName=tribonacci"
             "InternalName=tribonacci" "OriginalFilename=tribonacci.exe"
             "LegalCopyright=${COPYRIGHT}")
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 name)
  list(GET pair 1 value)
  string(REGEX REPLACE "([][()+*.?^$\\])" "\\\\\\1" pattern "${value}")
  if(NOT rc MATCHES "VALUE \"${name}\", \"${pattern}\"\n")
    string(APPEND failures "${name} is not \"${value}\"\n")
  endif()
endforeach()
if(NOT rc MATCHES "VALUE \"FileDescription\", \"[^\"]+\"\n")
  string(APPEND failures "FileDescription is missing\n")
endif()
if(failures)
  message(FATAL_ERROR "version information of ${PROGRAM}:\n${failures}")
endif()
