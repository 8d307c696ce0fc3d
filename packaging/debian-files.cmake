# Run by cpack on the staged tree before it packs it: what only the Debian package holds,
# the gzipped manual page, /usr/share/doc/tribonacci/{copyright,changelog.gz} and the
# package's lintian overrides. The copyright file, made by the release build, replaces the
# licence and notices that the tarball carries in the same folder.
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
set(copyright ${CPACK_TRIBONACCI_BINARY_DIR}/copyright)
if(NOT EXISTS ${copyright})
  message(FATAL_ERROR "${copyright} is missing: packages come from release builds "
                      "(TRIBONACCI_RELEASE=ON)")
endif()
file(REMOVE ${doc}/LICENSE ${doc}/NOTICES)
configure_file(${copyright} ${doc}/copyright COPYONLY)
set(overrides ${root}/share/lintian/overrides/${CPACK_PACKAGE_NAME})
if(CPACK_TRIBONACCI_LINK STREQUAL "static-pie")
  set(LINTIAN_STATIC_TAG shared-library-lacks-prerequisites)
else()
  set(LINTIAN_STATIC_TAG statically-linked-binary)
endif()
configure_file(${source}/lintian-overrides.in ${overrides} @ONLY)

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
# The folders made here, whatever the builder's umask.
file(CHMOD ${root}/share/doc ${doc} ${root}/share/lintian ${root}/share/lintian/overrides
     PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                 WORLD_EXECUTE)
