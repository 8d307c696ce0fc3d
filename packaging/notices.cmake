# Release builds: the licence, and the notices of the runtime code that the link put into the
# static program, found from the linker's map (packaging/notices.py), for the packages to carry;
# and from the same scan, a bill of materials of each artifact, for the release to put beside it.
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(map ${PROJECT_BINARY_DIR}/tribonacci.map)
target_link_options(tribonacci PRIVATE -Wl,-Map=${map})

if(WIN32)
  # Beside the program in the zip, with Windows line ends.
  configure_file(LICENSE LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
  set(licence ${PROJECT_BINARY_DIR}/LICENSE.txt)
  set(notices ${PROJECT_BINARY_DIR}/NOTICES.txt)
  set(outputs ${notices})
  set(options --crlf)
  set(destination .)
else()
  # In the tarball's share/doc/tribonacci/; the Debian package holds copyright instead.
  set(licence ${PROJECT_SOURCE_DIR}/LICENSE)
  set(notices ${PROJECT_BINARY_DIR}/NOTICES)
  set(outputs ${notices} ${PROJECT_BINARY_DIR}/copyright ${PROJECT_BINARY_DIR}/built-using)
  set(options --copyright ${PROJECT_BINARY_DIR}/copyright
              --built-using ${PROJECT_BINARY_DIR}/built-using)
  set(destination ${CMAKE_INSTALL_DOCDIR})
endif()

# The artifacts that ship the program, as scripts/release.sh names them, each with a bill of
# materials.
if(WIN32)
  set(artifacts ${PROJECT_NAME}-${PROJECT_VERSION}-win32.zip)
else()
  set(arch ${TRIBONACCI_DEBIAN_ARCH})  # a cross build's, from its toolchain file
  if(NOT arch)
    execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE arch
                    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  endif()
  set(artifacts ${PROJECT_NAME}_${PROJECT_VERSION}_${arch}.deb
      ${PROJECT_NAME}-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}.tar.gz)
endif()
set(epoch ${TRIBONACCI_SOURCE_DATE_EPOCH})
if(NOT epoch)
  string(TIMESTAMP epoch "%s" UTC)
endif()
list(APPEND options --program $<TARGET_FILE:tribonacci> --epoch ${epoch})
foreach(artifact IN LISTS artifacts)
  set(bom ${PROJECT_BINARY_DIR}/sbom/${artifact}.cdx.json)
  list(APPEND outputs ${bom})
  list(APPEND options --sbom ${artifact}=${bom})
endforeach()
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/sbom)

add_custom_command(
  OUTPUT ${outputs}
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/packaging/notices.py --map ${map}
          --build-dir ${PROJECT_BINARY_DIR} --license ${PROJECT_SOURCE_DIR}/LICENSE
          --version ${PROJECT_VERSION} --maintainer ${TRIBONACCI_MAINTAINER}
          --notices ${notices} ${options}
  DEPENDS tribonacci packaging/notices.py LICENSE
  COMMENT "Finding the notices of the runtime code linked into tribonacci"
  VERBATIM)
add_custom_target(notices ALL DEPENDS ${outputs})
install(FILES ${licence} ${notices} DESTINATION ${destination})
