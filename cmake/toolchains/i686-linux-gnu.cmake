# 32-bit x86 Linux programs, which run natively on an x86-64 host.
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
set(TRIBONACCI_TRIPLET i686-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TRIBONACCI_DEBIAN_ARCH i386)
set(TRIBONACCI_RUNTIME multiarch)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
