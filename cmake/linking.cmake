# How the program is linked, and how little of its runtime it takes in. TRIBONACCI_STATIC
# (on by default) links it statically: loading a shared C++ runtime costs more than the rest
# of a whole run. Hardened (cmake/hardening.cmake), it is position-independent, which for a
# static program is a static PIE where the C library can start one (its rcrt1.o; Debian 12
# has none for armhf and s390x, whose programs stay static).
#
#   TRIBONACCI_LINK                  how it is linked: static-pie, static, pie or plain
#   tribonacci_link_program(TARGET)  links the executable TARGET so
#   tribonacci_trim(TARGET...)       no exception handling, a section per function and datum,
#                                    and the executables linked without the sections they
#                                    never reach
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
option(TRIBONACCI_STATIC "Link the program statically" ON)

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
# For the whole-run benchmark, which links its floor the same way and says how.
set(TRIBONACCI_LINK_USED ${TRIBONACCI_LINK} CACHE INTERNAL "How the program is linked")

# Links the executable TARGET as TRIBONACCI_LINK says.
function(tribonacci_link_program target)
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
