# TRIBONACCI_SOURCE_DATE_EPOCH: the time every release artifact carries, in seconds since
# 1970. It is SOURCE_DATE_EPOCH when the environment sets it, else the time of the commit a
# source tarball was made from, else the last commit's time when the tree is a git checkout,
# else empty (and the artifacts carry the build's time).
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
set(TRIBONACCI_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
include(${CMAKE_CURRENT_LIST_DIR}/commit_time.cmake)
if(NOT TRIBONACCI_SOURCE_DATE_EPOCH AND TRIBONACCI_COMMIT_TIME MATCHES "^[0-9]+$")
  set(TRIBONACCI_SOURCE_DATE_EPOCH "${TRIBONACCI_COMMIT_TIME}")
endif()
if(NOT TRIBONACCI_SOURCE_DATE_EPOCH AND EXISTS "${PROJECT_SOURCE_DIR}/.git")
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND "${GIT_EXECUTABLE}" log -1 --format=%ct
                    WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
                    OUTPUT_VARIABLE TRIBONACCI_SOURCE_DATE_EPOCH
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
endif()
if(NOT TRIBONACCI_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  set(TRIBONACCI_SOURCE_DATE_EPOCH "")
endif()

# Run as a script (cmake -DPROJECT_SOURCE_DIR=... -P source_date.cmake), prints it.
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${TRIBONACCI_SOURCE_DATE_EPOCH}")
endif()
