# 64-bit IBM Z Linux programs (s390x), big-endian, run under qemu-s390x when testing.
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
set(TRIBONACCI_TRIPLET s390x-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(TRIBONACCI_QEMU qemu-s390x)
set(TRIBONACCI_DEBIAN_ARCH s390x)
# The security archive that these machines reach carries no s390x packages, so libc6:s390x
# is a point release behind amd64's and cannot be installed beside it (Multi-Arch: same
# wants one version): the cross compiler's own C library, then.
set(TRIBONACCI_RUNTIME cross)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
