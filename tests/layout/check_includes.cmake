# SPDX-License-Identifier: GPL-2.0-or-later
# The layout's include rules, checked on every source file under src/:
#
#   - the PC library includes only the standard library (and itself);
#   - the engine includes only itself and the PC library: no front-end, no
#     shared front-end library, no SDL;
#   - each shared library includes only what it is allowed to use (a folder,
#     or single headers of one);
#   - no front-end includes another front-end's header, and only the window
#     sees SDL.
#
# Every top folder but `frontends/` is a library and needs a rule here: a
# new one fails the check until it has one.
#
#   cmake -DSOURCE_DIR=src -P check_includes.cmake
cmake_minimum_required(VERSION 3.25)

set(engine platform gfx effects flow questionnaire appfile finale form)
# What each top folder may include besides itself ("..." includes only).
set(allowed_pc "")
set(allowed_quoting pc)
foreach(part IN LISTS engine)
  set(allowed_${part} ${engine} pc)
endforeach()
set(allowed_keyboard ${engine} pc)
set(allowed_runner ${engine} pc)
set(allowed_keyscript quoting ${engine} pc)
set(allowed_posix runner ${engine} pc)
set(allowed_png ${engine} pc)
set(allowed_textmode ${engine} pc)
set(allowed_scaler ${engine} pc)
set(allowed_frame_stats "")
set(allowed_icon pc)
# Form files read their logo with the PNG reader alone.
set(allowed_formfile quoting ${engine} pc png/png_reader.h)
set(allowed_capture keyscript posix runner textmode scaler quoting ${engine} pc)
# The command line checks a recording's name without FFmpeg.
set(allowed_cli runner ${engine} pc capture/video_kind.h)
set(allowed_live keyboard frame_stats ${engine} pc)
set(allowed_native cli formfile capture posix runner quoting ${engine} pc)
set(frontends headless terminal window web)

file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
set(failures "")
foreach(source IN LISTS sources)
  string(REPLACE "/" ";" parts "${source}")
  list(GET parts 0 top)
  if(top STREQUAL "frontends")
    list(LENGTH parts depth)
    if(depth GREATER 2)
      list(GET parts 1 frontend)
    else()
      set(frontend "")
    endif()
  endif()
  file(STRINGS "${SOURCE_DIR}/${source}" lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS lines)
    if(line MATCHES "<(SDL[^>]*)>")
      if(NOT (top STREQUAL "frontends" AND frontend STREQUAL "window"))
        list(APPEND failures "${source}: includes SDL (${CMAKE_MATCH_1})")
      endif()
      continue()
    endif()
    if(NOT line MATCHES "\"(([^\"/]+)/[^\"]*)\"")
      continue()
    endif()
    set(header "${CMAKE_MATCH_1}")
    set(target "${CMAKE_MATCH_2}")
    if(top STREQUAL "frontends")
      # Front-ends include their own folder, the shared libraries and the
      # engine; never another front-end.
      if(frontend STREQUAL "")
        continue()  # main.cpp picks among the front-ends
      endif()
      list(FIND frontends "${target}" other)
      if(NOT other EQUAL -1 AND NOT target STREQUAL frontend)
        list(APPEND failures "${source}: the ${frontend} front-end includes ${target}/")
      endif()
      continue()
    endif()
    if(target STREQUAL top)
      continue()
    endif()
    if(NOT DEFINED allowed_${top})
      list(APPEND failures "${source}: no include rule for the folder ${top}/")
      continue()
    endif()
    list(FIND allowed_${top} "${target}" ok)
    list(FIND allowed_${top} "${header}" ok_header)
    if(ok EQUAL -1 AND ok_header EQUAL -1)
      list(APPEND failures "${source}: ${top}/ may not include ${header}")
    endif()
  endforeach()
endforeach()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "include rules broken:\n  ${text}")
endif()
list(LENGTH sources count)
message(STATUS "include rules hold in ${count} files")
