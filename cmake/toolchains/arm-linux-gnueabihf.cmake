# 32-bit ARM Linux programs (armhf: ARMv7, hard float), run under qemu-arm when testing.
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
set(TRIBONACCI_TRIPLET arm-linux-gnueabihf)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(TRIBONACCI_QEMU qemu-arm)
set(TRIBONACCI_DEBIAN_ARCH armhf)
set(TRIBONACCI_RUNTIME multiarch)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
