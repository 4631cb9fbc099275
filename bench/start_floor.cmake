# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the start's floor: start_floor.cpp linked with exactly the shared
# libraries the program names in its dynamic section (its NEEDED entries),
# read off the built program, so the floor's start is the loader's work for
# the same libraries and nothing else. Checks the floor's own list after.
#   cmake -DREADELF=... -DCXX=... -DPROGRAM=... -DSOURCE=... -DOUTPUT=... -P start_floor.cmake

function(needed_libraries binary out)
  execute_process(COMMAND "${READELF}" -d "${binary}" OUTPUT_VARIABLE dynamic
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot read the dynamic section of ${binary}")
  endif()
  string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]\n]+\\]" lines "${dynamic}")
  set(names "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE ".*\\[([^]]+)\\]" "\\1" name "${line}")
    list(APPEND names "${name}")
  endforeach()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

needed_libraries("${PROGRAM}" wanted)
if(NOT wanted)
  message(FATAL_ERROR "${PROGRAM} names no shared library")
endif()
set(link "")
foreach(name IN LISTS wanted)
  list(APPEND link "-l:${name}")
endforeach()
execute_process(
  COMMAND "${CXX}" -O2 -o "${OUTPUT}" "${SOURCE}" -Wl,--no-as-needed ${link}
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cannot link the start's floor with ${wanted}")
endif()
needed_libraries("${OUTPUT}" got)
list(SORT wanted)
list(SORT got)
if(NOT wanted STREQUAL got)
  message(FATAL_ERROR "the floor links ${got}, the program ${wanted}")
endif()
