# Linux programs built by one of Debian's cross compilers (g++-<triplet>), and run under the
# matching qemu-user program when testing, as the Windows build runs under wine. Included by
# a toolchain file that sets TRIBONACCI_TRIPLET, CMAKE_SYSTEM_PROCESSOR, the Debian
# architecture TRIBONACCI_DEBIAN_ARCH (for the packages) and, for a machine that cannot run
# the programs natively, TRIBONACCI_QEMU.
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${TRIBONACCI_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${TRIBONACCI_TRIPLET}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${TRIBONACCI_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(TRIBONACCI_QEMU)
  # -L: where a dynamically linked test program finds the target's C library.
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TRIBONACCI_QEMU} -L /usr/${TRIBONACCI_TRIPLET})
endif()
