# SPDX-License-Identifier: GPL-2.0-or-later
# HACKING.md's table of libraries against the build: every library declared
# by `moonform_library(...)` under src/ has its row (its name in the Library
# column), and the row's "May use" names exactly the project's libraries it
# links:
#
#   - each moonform_* library in its USES and PRIVATE (over every declaration
#     of it: a library declared once for the page and once for the native
#     build links what both link) is named in its row, by its short name
#     (`engine` for moonform_engine), or by one of its headers (`png/x.h`:
#     the library is linked for that header alone);
#   - each library the row names is linked by one of the row's targets (the
#     declared libraries, and what `target_link_libraries` gives the other
#     targets the row names: a module, the page's program).
#
# Libraries of the same row may link each other. The row's text may name
# "the standard library only" for no library at all.
#
#   cmake -DSOURCE_DIR=src -DHACKING=HACKING.md -P check_libraries.cmake
cmake_minimum_required(VERSION 3.25)

foreach(var SOURCE_DIR HACKING)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_libraries: ${var} is not set")
  endif()
endforeach()

# The call `command(...)` at each place in `text`, its arguments as a list:
# sets `${out}` to a list of "target=lib,lib" of the moonform_* libraries it
# links (USES and PRIVATE for moonform_library, every argument for
# target_link_libraries).
function(read_calls text command out)
  set(found "")
  set(rest "${text}")
  while(TRUE)
    string(FIND "${rest}" "${command}(" at)
    if(at EQUAL -1)
      break()
    endif()
    string(LENGTH "${command}(" skip)
    math(EXPR start "${at} + ${skip}")
    string(SUBSTRING "${rest}" ${start} -1 rest)
    string(FIND "${rest}" ")" close)
    string(SUBSTRING "${rest}" 0 ${close} arguments)
    string(REGEX REPLACE "[ \t\r\n]+" ";" arguments "${arguments}")
    list(FILTER arguments EXCLUDE REGEX "^$")
    list(POP_FRONT arguments target)
    set(mode "")
    set(links "")
    foreach(argument IN LISTS arguments)
      if(argument MATCHES "^(SOURCES|USES|PRIVATE|PUBLIC|INTERFACE|FRONTEND)$")
        set(mode "${argument}")
      elseif(argument MATCHES "^moonform_[a-z_]+$")
        if(NOT command STREQUAL "moonform_library" OR mode MATCHES "^(USES|PRIVATE)$")
          list(APPEND links "${argument}")
        endif()
      endif()
    endforeach()
    list(JOIN links "," joined)
    list(APPEND found "${target}=${joined}")
  endwhile()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# What the CMake files declare: `declared` (moonform_library's names) and
# links_<target> for every target either call names.
file(GLOB_RECURSE cmake_files "${SOURCE_DIR}/*CMakeLists.txt")
if(NOT cmake_files)
  message(FATAL_ERROR "no CMakeLists.txt under ${SOURCE_DIR}: nothing was checked")
endif()
set(declared "")
foreach(cmake_file IN LISTS cmake_files)
  file(STRINGS "${cmake_file}" lines)
  list(FILTER lines EXCLUDE REGEX "^[ \t]*#")
  list(JOIN lines "\n" text)
  foreach(command moonform_library target_link_libraries)
    read_calls("${text}" ${command} calls)
    foreach(call IN LISTS calls)
      string(REGEX REPLACE "=.*" "" target "${call}")
      string(REGEX REPLACE "^[^=]*=" "" links "${call}")
      string(REPLACE "," ";" links "${links}")
      list(APPEND links_${target} ${links})
      if(command STREQUAL "moonform_library")
        list(APPEND declared "${target}")
      endif()
    endforeach()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES declared)

include(${CMAKE_CURRENT_LIST_DIR}/hacking_table.cmake)
read_hacking_table("${HACKING}")
set(failures ${hacking_failures})
set(rows ${hacking_rows})
foreach(row RANGE 1 ${rows})
  set(row_${row}_targets ${hacking_row_${row}_targets})
  # A library of a folder of board/ is named board/x, its target
  # moonform_board_x.
  string(REPLACE "/" "_" row_${row}_names "${hacking_row_${row}_names}")
  set(row_${row}_headers "")
  foreach(header IN LISTS hacking_row_${row}_headers)
    string(REGEX REPLACE "/.*" "" folder "${header}")
    list(APPEND row_${row}_headers "${folder}")
  endforeach()
  foreach(target IN LISTS row_${row}_targets)
    set(row_of_${target} ${row})
  endforeach()
endforeach()

function(short_name library out)
  string(REGEX REPLACE "^moonform_" "" short "${library}")
  set(${out} "${short}" PARENT_SCOPE)
endfunction()

foreach(library IN LISTS declared)
  if(NOT DEFINED row_of_${library})
    list(APPEND failures "${library} has no row in HACKING.md's table")
    continue()
  endif()
  set(row ${row_of_${library}})
  set(links ${links_${library}})
  list(REMOVE_DUPLICATES links)
  foreach(link IN LISTS links)
    list(FIND row_${row}_targets "${link}" same_row)
    if(NOT same_row EQUAL -1)
      continue()
    endif()
    short_name(${link} short)
    list(FIND row_${row}_names "${short}" named)
    list(FIND row_${row}_headers "${short}" by_header)
    if(named EQUAL -1 AND by_header EQUAL -1)
      list(APPEND failures "${library} links ${link}, which its row in HACKING.md does not name")
    endif()
  endforeach()
endforeach()

# Each name of a row with a declared library is linked by one of its targets.
foreach(row RANGE 1 ${rows})
  set(any_declared FALSE)
  set(reached "")
  foreach(target IN LISTS row_${row}_targets)
    list(FIND declared "${target}" is_declared)
    if(NOT is_declared EQUAL -1)
      set(any_declared TRUE)
    endif()
    foreach(link IN LISTS links_${target})
      short_name(${link} short)
      list(APPEND reached "${short}")
    endforeach()
  endforeach()
  if(NOT any_declared)
    continue()
  endif()
  foreach(name IN LISTS row_${row}_names)
    list(FIND reached "${name}" linked)
    if(linked EQUAL -1)
      list(JOIN row_${row}_targets ", " targets)
      list(APPEND failures "the row of ${targets} in HACKING.md names ${name}, which none of them links")
    endif()
  endforeach()
endforeach()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "HACKING.md's library table and the build differ:\n  ${text}")
endif()
list(LENGTH declared count)
message(STATUS "HACKING.md's table matches the ${count} libraries the build declares")
