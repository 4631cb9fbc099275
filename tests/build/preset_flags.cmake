# SPDX-License-Identifier: GPL-2.0-or-later
# Configures the project with one preset into a throw-away folder, the
# environment's CFLAGS and CXXFLAGS set to a marker, and reads the compile
# lines back from compile_commands.json: every line carries the marker (the
# environment's flags are kept) and each of the options the preset stands for.
#
#   cmake -DSOURCE_DIR=... -DPRESET=asan -DWORK_DIR=... "-DWANT=-fsanitize=address;-Wshadow"
#         -P preset_flags.cmake
foreach(var SOURCE_DIR PRESET WORK_DIR WANT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()

set(marker "-DMOONFORM_FLAGS_FROM_THE_ENVIRONMENT=1")
set(ENV{CFLAGS} "${marker}")
set(ENV{CXXFLAGS} "${marker}")
file(REMOVE_RECURSE "${WORK_DIR}")
execute_process(
  COMMAND ${CMAKE_COMMAND} -S "${SOURCE_DIR}" -B "${WORK_DIR}" --preset "${PRESET}"
          -DMOONFORM_TESTS=OFF -DMOONFORM_BENCH=OFF
  RESULT_VARIABLE status
  OUTPUT_VARIABLE out
  ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  file(REMOVE_RECURSE "${WORK_DIR}")
  message(FATAL_ERROR "the ${PRESET} preset did not configure:\n${out}")
endif()
file(READ "${WORK_DIR}/compile_commands.json" commands)
file(REMOVE_RECURSE "${WORK_DIR}")

string(JSON count LENGTH "${commands}")
if(count EQUAL 0)
  message(FATAL_ERROR "the ${PRESET} preset compiles nothing")
endif()
math(EXPR last "${count} - 1")
set(faults "")
foreach(i RANGE ${last})
  string(JSON line GET "${commands}" ${i} command)
  string(JSON file GET "${commands}" ${i} file)
  foreach(option IN LISTS marker WANT)
    string(FIND "${line}" " ${option}" at)
    if(at EQUAL -1)
      string(APPEND faults "\n  ${file}: no ${option}")
    endif()
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "the ${PRESET} preset's compile lines lack options:${faults}")
endif()
message(STATUS "${count} compile lines of the ${PRESET} preset carry the environment's flags and ${WANT}")
