# Release packages (cpack): a zip for Windows; a Debian package and a tarball for Linux.
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
set(CPACK_PACKAGE_CONTACT "${TRIBONACCI_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "print a term of the tribonacci sequence modulo 100000007")
# The long description, in lines short enough for a package manager to show as they are.
include(${PROJECT_SOURCE_DIR}/cmake/sequence.cmake)
tribonacci_sequence(${PROJECT_SOURCE_DIR}/doc/sequence.txt term)
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "tribonacci reads an index n from standard input and writes\n" "${term}"
       "Any 32-bit index is answered at once. Bad input and failed reads or\n"
       "writes are reported in one line on standard error.")
set(CPACK_SOURCE_GENERATOR "")
set(CPACK_TRIBONACCI_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(CPACK_TRIBONACCI_BINARY_DIR ${PROJECT_BINARY_DIR})
set(CPACK_TRIBONACCI_PYTHON ${TRIBONACCI_PYTHON})
set(CPACK_TRIBONACCI_LINK ${TRIBONACCI_LINK})
# Directory modes in the packages do not follow the builder's umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# Member order in the archives does not follow the file system's; the Debian package gets the
# Built-Using field.
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/repack.cmake)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-win32)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  set(CPACK_GENERATOR DEB TGZ)
  set(CPACK_PACKAGE_FILE_NAME
      ${PROJECT_NAME}-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR})
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION math)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  if(TRIBONACCI_DEBIAN_ARCH)
    # A cross build's, from its toolchain file: dpkg would name the build machine's.
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${TRIBONACCI_DEBIAN_ARCH})
  endif()
  if(NOT TRIBONACCI_STATIC)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  endif()
  set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/debian-files.cmake)
endif()

configure_file(packaging/cpack-project.cmake.in cpack-project.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/cpack-project.cmake)
include(CPack)
