# Fails unless what the debian/ folder DEBIAN_DIR repeats of upstream's facts agrees with them:
# the upstream part of its changelog's newest version is project(VERSION) of CMakeLists.txt
# (VERSION), and its copyright file gives the copyright holder and text of SOURCE_DIR's
# LICENSE under Expat, with upstream's contact (MAINTAINER) as its Upstream-Contact. Run by
# scripts/release.sh, before a release and in the lint leg, never by a Debian build: Debian's
# own changelog entries (a binNMU, a new Debian revision) and Maintainer are Debian's to change.
#
#   cmake -DSOURCE_DIR=... -DDEBIAN_DIR=... -DVERSION=1.2.3 "-DMAINTAINER=Name <address>"
#         -P check_debian.cmake
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
cmake_minimum_required(VERSION 3.20)
file(READ "${SOURCE_DIR}/LICENSE" licence)
file(READ "${DEBIAN_DIR}/copyright" copyright)
file(STRINGS "${DEBIAN_DIR}/changelog" first LIMIT_COUNT 1)
set(problems "")

# The newest entry's version without its epoch and Debian revision.
if(NOT first MATCHES "^tribonacci \\(([0-9]+:)?([^)]+)\\) ")
  list(APPEND problems "debian/changelog does not start with a 'tribonacci (VERSION)' entry: ${first}")
else()
  set(debian "${CMAKE_MATCH_2}")
  string(REGEX REPLACE "-[^-]*$" "" upstream "${debian}")
  if(NOT upstream STREQUAL VERSION)
    string(CONCAT problem "debian/changelog's newest entry, ${debian}, is of upstream "
           "version ${upstream}, but project(VERSION) in CMakeLists.txt says ${VERSION}: add an "
           "entry for ${VERSION} to debian/changelog, or change one of the two")
    list(APPEND problems "${problem}")
  endif()
endif()

if(NOT licence MATCHES "^MIT License\n\nCopyright \\(c\\) ([^\n]+)\n\n(.*)$")
  message(FATAL_ERROR "LICENSE does not start with 'MIT License' and a copyright line")
endif()
set(holder "${CMAKE_MATCH_1}")
set(text "${CMAKE_MATCH_2}")
# The licence's text as a DEP-5 field's continuation lines.
string(REGEX REPLACE "\n+$" "" text "${text}")
string(REGEX REPLACE "\n\n" "\n.\n" text "${text}")
string(REPLACE "\n" "\n " text " ${text}")

string(FIND "${copyright}" "\nFiles: *\nCopyright: ${holder}\nLicense: Expat\n" at)
if(at EQUAL -1)
  list(APPEND problems "debian/copyright has no 'Files: *' paragraph with 'Copyright: ${holder}' under Expat")
endif()
string(FIND "${copyright}" "\nLicense: Expat\n${text}\n" at)
if(at EQUAL -1)
  list(APPEND problems "debian/copyright's 'License: Expat' paragraph is not LICENSE's text")
endif()
string(FIND "${copyright}" "\nUpstream-Contact: ${MAINTAINER}\n" at)
if(at EQUAL -1)
  list(APPEND problems "debian/copyright's Upstream-Contact is not upstream's, ${MAINTAINER}")
endif()
if(problems)
  list(JOIN problems "\n  " problems)
  message(FATAL_ERROR "debian/ disagrees with upstream's facts:\n  ${problems}")
endif()
