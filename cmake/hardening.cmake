# Hardening, as the distributions build their programs: on Linux, stack protection, stack
# clash protection and fortified library calls in the program's code, control-flow
# protection where the machine has it (-fcf-protection on x86, -mbranch-protection=standard
# on arm64, as Debian 13 builds its packages), and full RELRO with immediate binding for its
# executables (which cmake/linking.cmake also makes position-independent).
# TRIBONACCI_HARDEN=OFF leaves all of it out, for the builds whose own instrumentation it
# would get in the way of.
#
# The Windows program has ASLR and DEP from the linker's defaults; mingw-w64's stack
# protector is left out, since its libssp seeds the canary through ADVAPI32.dll, a DLL the
# program does not otherwise need.
#
#   tribonacci_harden(TARGET...)   the compile flags, and for an executable the link flags
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
option(TRIBONACCI_HARDEN "Build the program with stack protection, fortified calls, PIE, RELRO"
       ON)

# The machine's control-flow protection, where the compiler takes it.
set(control_flow "")
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|i.86)$")
  set(control_flow -fcf-protection)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  set(control_flow -mbranch-protection=standard)
endif()
if(control_flow)
  include(CheckCXXCompilerFlag)
  check_cxx_compiler_flag(${control_flow} TRIBONACCI_HAS_CONTROL_FLOW_PROTECTION)
  if(NOT TRIBONACCI_HAS_CONTROL_FLOW_PROTECTION)
    set(control_flow "")
  endif()
endif()
set(TRIBONACCI_CONTROL_FLOW ${control_flow})

# Hardens TARGETS, the program's code and the executables made of it.
function(tribonacci_harden)
  if(NOT TRIBONACCI_HARDEN OR WIN32)
    return()
  endif()
  foreach(target IN LISTS ARGN)
    # _FORTIFY_SOURCE needs an optimized build; Release and RelWithDebInfo are.
    target_compile_options(${target} PRIVATE -fstack-protector-strong -fstack-clash-protection
                           ${TRIBONACCI_CONTROL_FLOW} -fPIE
                           $<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2>)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      target_link_options(${target} PRIVATE -Wl,-z,relro,-z,now)
    endif()
  endforeach()
endfunction()
