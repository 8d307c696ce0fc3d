# How the program is linked, and on Linux hardened as the distributions build theirs: stack
# protection, stack clash protection and fortified library calls in its code, and a
# position-independent executable with full RELRO and immediate binding, which for a static
# program is a static PIE where the C library can start one (its rcrt1.o; Debian 12 has none
# for armhf and s390x, whose programs stay static with RELRO). TRIBONACCI_HARDEN=OFF leaves
# all of it out, for the builds whose own instrumentation it would get in the way of.
#
# The Windows program has ASLR and DEP from the linker's defaults; mingw-w64's stack
# protector is left out, since its libssp seeds the canary through ADVAPI32.dll, a DLL the
# program does not otherwise need.
#
#   tribonacci_harden(TARGET...)     the compile flags, for the targets of the program's code
#   tribonacci_link_program(TARGET)  static (TRIBONACCI_STATIC) or dynamic, and the link flags
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
option(TRIBONACCI_HARDEN "Build the program with stack protection, fortified calls, PIE, RELRO"
       ON)

if(TRIBONACCI_HARDEN AND NOT WIN32)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=rcrt1.o
                  OUTPUT_VARIABLE rcrt1 OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(IS_ABSOLUTE "${rcrt1}")
    set(TRIBONACCI_STATIC_PIE ON)
  else()
    set(TRIBONACCI_STATIC_PIE OFF)
  endif()
  message(STATUS "Static PIE (rcrt1.o): ${TRIBONACCI_STATIC_PIE}")
endif()

# Compiles TARGETS with the hardening flags.
function(tribonacci_harden)
  if(NOT TRIBONACCI_HARDEN OR WIN32)
    return()
  endif()
  foreach(target IN LISTS ARGN)
    # _FORTIFY_SOURCE needs an optimized build; Release and RelWithDebInfo are.
    target_compile_options(${target} PRIVATE -fstack-protector-strong -fstack-clash-protection
                           -fPIE $<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2>)
  endforeach()
endfunction()

# Links the program TARGET statically or dynamically, hardened unless TRIBONACCI_HARDEN is off.
function(tribonacci_link_program target)
  set(harden OFF)
  if(TRIBONACCI_HARDEN AND NOT WIN32)
    set(harden ON)
    target_link_options(${target} PRIVATE -Wl,-z,relro,-z,now)
  endif()
  if(TRIBONACCI_STATIC AND harden AND TRIBONACCI_STATIC_PIE)
    target_link_options(${target} PRIVATE -static-pie)
  elseif(TRIBONACCI_STATIC)
    target_link_options(${target} PRIVATE -static)
  elseif(harden)
    target_link_options(${target} PRIVATE -pie)
  endif()
endfunction()
