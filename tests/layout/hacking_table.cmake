# SPDX-License-Identifier: GPL-2.0-or-later
# HACKING.md's table of libraries, read once for the layout's checks
# (check_includes.cmake, check_libraries.cmake). Each row
#
#   | Folder | Library | What it is | May use |
#
# becomes, for n = 1 .. `hacking_rows`:
#   hacking_row_<n>_folders  the folders under src/ it covers ("pc",
#                            "frontends/terminal"), and "frontends/main" for
#                            the program's own files in src/frontends/;
#   hacking_row_<n>_targets  the moonform_* names of its Library column;
#   hacking_row_<n>_names    the short names "May use" lists ("engine",
#                            "quoting", "board/store" for a library of a
#                            folder of board/), none for "the standard
#                            library only";
#   hacking_row_<n>_headers  the single headers it lists ("png/png_reader.h").
# A "May use" word that is no short name goes to `hacking_failures`.

function(read_hacking_table path)
  file(READ "${path}" text)
  string(REPLACE ";" "," text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  list(FILTER lines INCLUDE REGEX "^\\| `")
  set(rows 0)
  set(failures "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^\\|(.*)\\|$" "\\1" line "${line}")
    string(REPLACE "|" ";" cells "${line}")
    list(LENGTH cells count)
    if(NOT count EQUAL 4)
      continue()
    endif()
    list(GET cells 0 folder_cell)
    list(GET cells 1 library_cell)
    list(GET cells 3 use_cell)
    math(EXPR rows "${rows} + 1")
    set(row hacking_row_${rows})

    string(REGEX MATCHALL "`src/[^`]*`" folders "${folder_cell}")
    set(tops "")
    foreach(folder IN LISTS folders)
      string(REGEX REPLACE "^`src/|/?`$" "" folder "${folder}")
      if(folder MATCHES "^frontends/[a-z_]+\\.cpp$")
        set(folder frontends/main)
      endif()
      list(APPEND tops "${folder}")
    endforeach()
    list(REMOVE_DUPLICATES tops)
    set(${row}_folders "${tops}" PARENT_SCOPE)

    string(REGEX MATCHALL "`moonform_[a-z_]+`" targets "${library_cell}")
    string(REPLACE "`" "" targets "${targets}")
    set(${row}_targets "${targets}" PARENT_SCOPE)

    string(REGEX MATCHALL "`[a-z_]+/[a-z_]+\\.h`" headers "${use_cell}")
    string(REPLACE "`" "" headers "${headers}")
    set(${row}_headers "${headers}" PARENT_SCOPE)

    string(REGEX REPLACE "`[^`]*/[^`]*`" "" names "${use_cell}")
    set(short_names "")
    if(NOT names MATCHES "the standard library only")
      string(REGEX REPLACE "[(),` ]" ";" names "${names}")
      foreach(name IN LISTS names)
        if(name STREQUAL "" OR name STREQUAL "and")
          continue()
        endif()
        if(NOT name MATCHES "^[a-z_]+(/[a-z_]+)?$")
          list(JOIN tops ", " where)
          list(APPEND failures "HACKING.md's row of ${where} names '${name}', which is no library")
          continue()
        endif()
        list(APPEND short_names "${name}")
      endforeach()
    endif()
    set(${row}_names "${short_names}" PARENT_SCOPE)
  endforeach()
  if(rows EQUAL 0)
    message(FATAL_ERROR "no library row in ${path}: nothing was checked")
  endif()
  set(hacking_rows ${rows} PARENT_SCOPE)
  set(hacking_failures "${failures}" PARENT_SCOPE)
endfunction()
