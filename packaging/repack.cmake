# Run by cpack after it has made each package: puts the archives' members in name order and
# gives the Debian package its Built-Using field (packaging/repack.py).
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
if(NOT CPACK_TRIBONACCI_PYTHON)
  message(FATAL_ERROR "packages come from release builds (TRIBONACCI_RELEASE=ON)")
endif()
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  set(options "")
  if(package MATCHES "\\.deb$")
    file(STRINGS ${CPACK_TRIBONACCI_BINARY_DIR}/built-using built_using)
    set(options --built-using "${built_using}")
  endif()
  execute_process(COMMAND ${CPACK_TRIBONACCI_PYTHON} ${CPACK_TRIBONACCI_PACKAGING_DIR}/repack.py
                          ${package} ${options} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "repack.py ${package} failed")
  endif()
endforeach()
