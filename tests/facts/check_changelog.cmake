# Fails unless the newest entry of the Debian changelog CHANGELOG is of version VERSION, the
# one project(VERSION) in CMakeLists.txt gives: the two places the version is written.
#
#   cmake -DVERSION=1.2.3 -DCHANGELOG=debian/changelog -P check_changelog.cmake
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
cmake_minimum_required(VERSION 3.20)
file(STRINGS "${CHANGELOG}" first LIMIT_COUNT 1)
if(NOT first MATCHES "^tribonacci \\(([^)]+)\\) ")
  message(FATAL_ERROR "${CHANGELOG} does not start with a 'tribonacci (VERSION)' entry: ${first}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
  message(FATAL_ERROR "${CHANGELOG}'s newest entry is version ${CMAKE_MATCH_1}, but "
                      "project(VERSION) in CMakeLists.txt says ${VERSION}: add an entry for "
                      "${VERSION} to ${CHANGELOG}, or change one of the two")
endif()
