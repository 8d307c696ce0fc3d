# Fails unless every release target of packaging/targets.tsv has its configure and build
# presets in CMakePresets.json, built in build-<preset>/ with the toolchain file the table
# names, and unless that toolchain file names the same Debian architecture.
#
#   cmake -DSOURCE_DIR=... -P check_targets.cmake
#
# SPDX-FileCopyrightText: 2026 the tribonacci authors
# SPDX-License-Identifier: MIT
cmake_minimum_required(VERSION 3.20)

file(READ "${SOURCE_DIR}/CMakePresets.json" presets)
file(STRINGS "${SOURCE_DIR}/packaging/targets.tsv" rows REGEX "^[^#]")

# Sets VAR to member KEY of the preset named NAME in list KIND, or to NOTFOUND.
function(preset_member kind name key var)
  set(${var} NOTFOUND PARENT_SCOPE)
  string(JSON count LENGTH "${presets}" ${kind})
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    string(JSON this GET "${presets}" ${kind} ${i} name)
    if(this STREQUAL name)
      string(JSON value ERROR_VARIABLE missing GET "${presets}" ${kind} ${i} ${key})
      if(NOT missing)
        set(${var} "${value}" PARENT_SCOPE)
      endif()
    endif()
  endforeach()
endfunction()

set(problems "")
foreach(row IN LISTS rows)
  string(REPLACE "\t" ";" fields "${row}")
  list(GET fields 0 target)
  list(GET fields 1 preset)
  list(GET fields 2 toolchain)
  preset_member(configurePresets ${preset} binaryDir dir)
  preset_member(configurePresets ${preset} toolchainFile file)
  preset_member(buildPresets ${preset} configurePreset built)
  if(NOT dir STREQUAL "\${sourceDir}/build-${preset}")
    list(APPEND problems "${target}: preset ${preset} builds in ${dir}, not build-${preset}")
  endif()
  if(NOT built STREQUAL preset)
    list(APPEND problems "${target}: no build preset ${preset} of configure preset ${preset}")
  endif()
  if(toolchain STREQUAL "-")
    if(file)
      list(APPEND problems "${target}: preset ${preset} has a toolchain file, the table none")
    endif()
  elseif(NOT file STREQUAL "\${sourceDir}/cmake/toolchains/${toolchain}")
    list(APPEND problems "${target}: preset ${preset} has toolchain file ${file}, not ${toolchain}")
  elseif(NOT target STREQUAL "win32")
    file(STRINGS "${SOURCE_DIR}/cmake/toolchains/${toolchain}" arch
         REGEX "^set\\(TRIBONACCI_DEBIAN_ARCH ")
    if(NOT arch STREQUAL "set(TRIBONACCI_DEBIAN_ARCH ${target})")
      list(APPEND problems "${target}: ${toolchain} says ${arch}")
    endif()
  endif()
endforeach()
if(problems)
  list(JOIN problems "\n  " problems)
  message(FATAL_ERROR "packaging/targets.tsv and CMakePresets.json disagree:\n  ${problems}")
endif()
