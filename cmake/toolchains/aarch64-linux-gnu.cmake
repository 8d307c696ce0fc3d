# 64-bit ARM Linux programs (arm64), run under qemu-aarch64 when testing.
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
set(TRIBONACCI_TRIPLET aarch64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(TRIBONACCI_QEMU qemu-aarch64)
set(TRIBONACCI_DEBIAN_ARCH arm64)
set(TRIBONACCI_RUNTIME multiarch)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
