# Linux programs built by one of Debian's cross compilers (g++-<triplet>), and run under the
# matching qemu-user program when testing, as the Windows build runs under wine. Included by
# a toolchain file that sets TRIBONACCI_TRIPLET, CMAKE_SYSTEM_PROCESSOR, the Debian
# architecture TRIBONACCI_DEBIAN_ARCH (for the packages), for a machine that cannot run the
# programs natively TRIBONACCI_QEMU, and TRIBONACCI_RUNTIME:
#
#   multiarch  the C library and GCC's runtime of the target architecture's own Debian
#              packages (libc6-dev:<arch>, libstdc++-<gcc>-dev:<arch>), the same point
#              releases as the native build's, headers included
#   cross      those of the cross compiler's sysroot (libc6-dev-<arch>-cross), which Debian
#              builds once per release and does not follow its stable updates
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

# Where a dynamically linked test program finds the target's C library under qemu-user.
set(cross_libc_root /usr/${TRIBONACCI_TRIPLET})
if(TRIBONACCI_RUNTIME STREQUAL "multiarch")
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpversion OUTPUT_VARIABLE cross_gcc
                  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=include
                  OUTPUT_VARIABLE cross_gcc_include OUTPUT_STRIP_TRAILING_WHITESPACE
                  COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-multiarch OUTPUT_VARIABLE cross_multiarch
                  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)  # i386-linux-gnu
  set(cross_libdir /usr/lib/${cross_multiarch})
  set(cross_gcc_libdir /usr/lib/gcc/${TRIBONACCI_TRIPLET}/${cross_gcc})
  if(NOT EXISTS ${cross_libdir}/libc.a OR NOT EXISTS ${cross_gcc_libdir}/libstdc++.a)
    message(FATAL_ERROR "no ${cross_libdir}/libc.a or ${cross_gcc_libdir}/libstdc++.a: install "
                        "libc6-dev:${TRIBONACCI_DEBIAN_ARCH} and "
                        "libstdc++-${cross_gcc}-dev:${TRIBONACCI_DEBIAN_ARCH}")
  endif()
  # The target's headers ahead of the sysroot's, the compiler's own between C++'s and C's.
  set(cross_c_headers "-isystem ${cross_gcc_include} -isystem /usr/include/${cross_multiarch}"
                "-isystem /usr/include")
  string(JOIN " " cross_c_headers ${cross_c_headers})
  set(CMAKE_C_FLAGS_INIT "${cross_c_headers}")
  set(CMAKE_CXX_FLAGS_INIT "-nostdinc++ -isystem /usr/include/c++/${cross_gcc}"
      "-isystem /usr/include/${cross_multiarch}/c++/${cross_gcc}"
      "-isystem /usr/include/c++/${cross_gcc}/backward ${cross_c_headers}")
  string(JOIN " " CMAKE_CXX_FLAGS_INIT ${CMAKE_CXX_FLAGS_INIT})
  # Start-up files and libraries from there too, ahead of the sysroot's.
  set(CMAKE_EXE_LINKER_FLAGS_INIT "-B${cross_gcc_libdir}/ -B${cross_libdir}/ -L${cross_gcc_libdir} -L${cross_libdir}")
  set(cross_libc_root /)
elseif(NOT TRIBONACCI_RUNTIME STREQUAL "cross")
  message(FATAL_ERROR "TRIBONACCI_RUNTIME is '${TRIBONACCI_RUNTIME}', not multiarch or cross")
endif()

if(TRIBONACCI_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TRIBONACCI_QEMU} -L ${cross_libc_root})
endif()
