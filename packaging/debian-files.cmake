# Run by cpack on the staged tree before it packs it: what only the Debian package holds,
# the gzipped manual page, /usr/share/doc/tribonacci/{copyright,changelog.gz} and the
# package's lintian overrides.
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

set(source ${CPACK_TRIBONACCI_PACKAGING_DIR})
file(STRINGS ${source}/changelog newest LIMIT_COUNT 1)
if(NOT newest MATCHES "^tribonacci \\(${CPACK_PACKAGE_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog does not start with version ${CPACK_PACKAGE_VERSION}")
endif()

set(root ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
set(doc ${root}/share/doc/${CPACK_PACKAGE_NAME})
file(MAKE_DIRECTORY ${doc})
configure_file(${source}/copyright ${doc}/copyright COPYONLY)
set(overrides ${root}/share/lintian/overrides/${CPACK_PACKAGE_NAME})
configure_file(${source}/lintian-overrides ${overrides} COPYONLY)

# Writes FILE gzipped, with no name or time in the header, to OUTPUT.
function(gzip_to file output)
  execute_process(COMMAND gzip -9nc ${file} OUTPUT_FILE ${output} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip ${file} failed")
  endif()
endfunction()

gzip_to(${source}/changelog ${doc}/changelog.gz)
set(manual ${root}/share/man/man1/tribonacci.1)
gzip_to(${manual} ${manual}.gz)
file(REMOVE ${manual})
file(CHMOD ${doc}/copyright ${doc}/changelog.gz ${manual}.gz ${overrides}
     PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
