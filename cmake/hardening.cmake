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
#   tribonacci_trim(TARGET...)       no exception handling, a section per function and datum,
#                                    and the program linked without the sections it never
#                                    reaches
#   TRIBONACCI_LINK                  how it is linked: static-pie, static, pie or plain
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
option(TRIBONACCI_HARDEN "Build the program with stack protection, fortified calls, PIE, RELRO"
       ON)

# TRIBONACCI_LINK: how the program is linked, static-pie, static, pie or plain.
set(TRIBONACCI_LINK plain)
if(TRIBONACCI_HARDEN AND NOT WIN32)
  set(TRIBONACCI_LINK pie)
endif()
if(TRIBONACCI_STATIC)
  set(TRIBONACCI_LINK static)
  if(TRIBONACCI_HARDEN AND NOT WIN32)
    # Where the link looks: a toolchain's -B options name the C library's start-up files.
    separate_arguments(link_flags NATIVE_COMMAND "${CMAKE_EXE_LINKER_FLAGS}")
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} ${link_flags} -print-file-name=rcrt1.o
                    OUTPUT_VARIABLE rcrt1 OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(IS_ABSOLUTE "${rcrt1}")  # else the compiler prints the name alone
      set(TRIBONACCI_LINK static-pie)
    endif()
  endif()
endif()
message(STATUS "The program is linked ${TRIBONACCI_LINK}")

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

# Links the program TARGET as TRIBONACCI_LINK says, with full RELRO when hardened.
function(tribonacci_link_program target)
  if(TRIBONACCI_HARDEN AND NOT WIN32)
    target_link_options(${target} PRIVATE -Wl,-z,relro,-z,now)
  endif()
  if(TRIBONACCI_LINK MATCHES "^(static-pie|static|pie)$")
    target_link_options(${target} PRIVATE -${TRIBONACCI_LINK})
  endif()
endfunction()

# Compiles TARGETS without exception handling (the program throws and catches nothing, so it
# needs no personality routine: mingw-w64's headers would otherwise have every noexcept call of
# malloc bring in the C++ runtime's whole exception machinery) and with a section per function
# and datum, and links the executables among them without the sections that nothing reaches:
# less image to map and relocate at start.
function(tribonacci_trim)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    return()
  endif()
  foreach(target IN LISTS ARGN)
    target_compile_options(${target} PRIVATE -fno-exceptions -ffunction-sections -fdata-sections)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      target_link_options(${target} PRIVATE -Wl,--gc-sections)
    endif()
  endforeach()
endfunction()

# For the whole-run benchmark, which links its floor the same way and says how.
set(TRIBONACCI_LINK_USED ${TRIBONACCI_LINK} CACHE INTERNAL "How the program is linked")
