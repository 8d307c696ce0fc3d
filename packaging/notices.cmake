# Release builds: what the link put into the static program, found from the linker's map
# (packaging/linkscan.py, into linked.json, which the release's bills of materials are written
# from too), and the licence and notices that the packages carry (packaging/notices.py), with
# the changelog.
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(map ${PROJECT_BINARY_DIR}/tribonacci.map)
set(scan ${PROJECT_BINARY_DIR}/linked.json)
target_link_options(tribonacci PRIVATE -Wl,-Map=${map})

if(WIN32)
  # Beside the program in the zip, with Windows line ends.
  configure_file(LICENSE LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
  configure_file(CHANGELOG.md CHANGELOG.txt @ONLY NEWLINE_STYLE CRLF)
  set(licence ${PROJECT_BINARY_DIR}/LICENSE.txt)
  set(changelog ${PROJECT_BINARY_DIR}/CHANGELOG.txt)
  set(notices ${PROJECT_BINARY_DIR}/NOTICES.txt)
  set(outputs ${notices})
  set(options --crlf)
  set(destination .)
else()
  # In the tarball's share/doc/tribonacci/; the Debian package holds copyright instead, and
  # the changelog as changelog.gz.
  set(licence ${PROJECT_SOURCE_DIR}/LICENSE)
  set(changelog ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
  set(notices ${PROJECT_BINARY_DIR}/NOTICES)
  set(outputs ${notices} ${PROJECT_BINARY_DIR}/copyright ${PROJECT_BINARY_DIR}/built-using)
  set(options --copyright ${PROJECT_BINARY_DIR}/copyright
              --built-using ${PROJECT_BINARY_DIR}/built-using)
  set(destination ${CMAKE_INSTALL_DOCDIR})
endif()

add_custom_command(
  OUTPUT ${scan}
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/packaging/linkscan.py --map ${map}
          --build-dir ${PROJECT_BINARY_DIR} --output ${scan}
  DEPENDS tribonacci packaging/linkscan.py packaging/components.toml
  COMMENT "Finding the runtime code linked into tribonacci"
  VERBATIM)
add_custom_command(
  OUTPUT ${outputs}
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/packaging/notices.py --scan ${scan}
          --license ${PROJECT_SOURCE_DIR}/LICENSE --version ${PROJECT_VERSION}
          --maintainer ${TRIBONACCI_MAINTAINER} --notices ${notices} ${options}
  DEPENDS ${scan} packaging/notices.py LICENSE
  COMMENT "Writing the licence and notices of that code"
  VERBATIM)
add_custom_target(notices ALL DEPENDS ${outputs})
install(FILES ${licence} ${notices} ${changelog} DESTINATION ${destination})
