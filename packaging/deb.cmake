# Release builds for Linux: what scripts/release.sh packs into the release's .deb of this
# machine beside the program and its manual page, and the copyright file and Built-Using of
# packaging/notices.cmake: the control file's fields that the build knows (packaging/control.in,
# with the version and maintainer filled in), and the lintian override for the program as it
# is linked.
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
configure_file(${PROJECT_SOURCE_DIR}/packaging/control.in ${PROJECT_BINARY_DIR}/control @ONLY)

if(TRIBONACCI_LINK STREQUAL "static-pie")
  set(LINTIAN_STATIC_TAG shared-library-lacks-prerequisites)
  set(LINTIAN_STATIC_WHY "# A static PIE is an ELF shared object without dependencies, which lintian takes for
# a library.")
else()
  set(LINTIAN_STATIC_TAG statically-linked-binary)
  set(LINTIAN_STATIC_WHY "# This machine's C library cannot start a static PIE, so the program is static, not PIE.")
endif()
configure_file(${PROJECT_SOURCE_DIR}/packaging/lintian-overrides.in
               ${PROJECT_BINARY_DIR}/lintian-overrides @ONLY)
