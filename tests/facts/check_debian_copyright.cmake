# Fails unless debian/copyright, the source package's DEP-5 copyright file, says what LICENSE
# and debian/control say: the copyright holder, the licence's text, and the maintainer as its
# contact.
#
#   cmake -DSOURCE_DIR=... -P check_debian_copyright.cmake
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
cmake_minimum_required(VERSION 3.20)
file(READ "${SOURCE_DIR}/LICENSE" licence)
file(READ "${SOURCE_DIR}/debian/copyright" copyright)
file(STRINGS "${SOURCE_DIR}/debian/control" maintainer REGEX "^Maintainer: " LIMIT_COUNT 1)
string(REPLACE "Maintainer: " "" maintainer "${maintainer}")
set(problems "")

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
  list(APPEND problems "no 'Files: *' paragraph with 'Copyright: ${holder}' under Expat")
endif()
string(FIND "${copyright}" "\nLicense: Expat\n${text}\n" at)
if(at EQUAL -1)
  list(APPEND problems "its 'License: Expat' paragraph is not LICENSE's text")
endif()
string(FIND "${copyright}" "\nUpstream-Contact: ${maintainer}\n" at)
if(at EQUAL -1)
  list(APPEND problems "its Upstream-Contact is not debian/control's Maintainer, ${maintainer}")
endif()
if(problems)
  list(JOIN problems "\n  " problems)
  message(FATAL_ERROR "debian/copyright disagrees with LICENSE or debian/control:\n  ${problems}")
endif()
