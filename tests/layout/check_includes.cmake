# SPDX-License-Identifier: GPL-2.0-or-later
# The layout's include rules, checked on every source file under src/:
#
#   - the PC library includes only the standard library (and itself);
#   - the engine includes only itself and the PC library: no front-end, no
#     shared front-end library, no SDL;
#   - each shared library includes only what it is allowed to use (a folder,
#     or single headers of one);
#   - no front-end includes another front-end's header, and each includes
#     only the libraries of its row in HACKING.md;
#   - system headers (<...>): the standard library's everywhere; the POSIX
#     and Linux headers only in the libraries that talk to the system; each
#     other library's headers only where HACKING says it is used (toml++ in
#     formfile/, CLI11 in cli/, SDL and Xlib in the window, FFmpeg and zlib in
#     capture/, libpng in png/ and the terminal, terminfo in the terminal,
#     nlohmann/json in headless, Emscripten in the page; SQLite, libpq,
#     libsodium and libmicrohttpd in the board).
#
# Every top folder but `frontends/` is a library and needs a rule here: a
# new one fails the check until it has one. A tree of no source fails too.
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
set(allowed_native cli formfile capture posix runner ${engine} pc)
# The board, a program of its own: the form model, form files and the texts
# from outside as messages show them; no show, no front-end.
set(allowed_board form formfile quoting posix pc)
set(frontends headless terminal window web)
# What each front-end may include besides itself and the engine (its row in
# HACKING.md); "" is the program's own files (main.cpp and its neighbours).
set(frontend_headless cli native capture keyscript posix png quoting runner)
set(frontend_terminal cli native capture keyboard live posix png runner frame_stats)
set(frontend_window cli native capture keyboard live posix png runner textmode scaler icon
    frame_stats)
set(frontend_web live keyboard runner textmode formfile)
set(frontend_main headless terminal window/window_module.h formfile cli posix png quoting runner)

# System headers. The standard library's are named without ".h" or "/"
# (<vector>, <cstdio>); POSIX's and Linux's are these, and may be used where
# `system_users` says; every other one belongs to its owners (a list with
# commas).
set(posix_headers fcntl.h unistd.h poll.h pthread.h signal.h dirent.h dlfcn.h stdio.h termios.h
    langinfo.h pty.h arpa/inet.h netdb.h)
set(system_users posix capture formfile frontends board)
set(third_party "toml++/=formfile,board" "CLI/=cli" "nlohmann/=frontends/headless" "SDL=frontends/window"
    "X11/=frontends/window" "libavcodec/=capture" "libavformat/=capture" "libavutil/=capture"
    "zlib.h=capture" "png.h=png,frontends/terminal" "term.h=frontends/terminal"
    "curses.h=frontends/terminal" "emscripten=frontends/web" "sqlite3.h=board" "libpq-fe.h=board"
    "sodium.h=board" "microhttpd.h=board")

# Adds `message` to the failures unless `item` is in the list named `allowed`.
function(require_in allowed item message)
  list(FIND ${allowed} "${item}" at)
  if(at EQUAL -1)
    list(APPEND failures "${message}")
    set(failures "${failures}" PARENT_SCOPE)
  endif()
endfunction()

file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
if(NOT sources)
  message(FATAL_ERROR "no source file under ${SOURCE_DIR}: nothing was checked")
endif()
set(engine_folders ${engine} pc)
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
  # Where this file stands for the system headers' owners: its library's
  # folder, or frontends/<name>.
  set(owner "${top}")
  if(top STREQUAL "frontends" AND NOT frontend STREQUAL "")
    set(owner "frontends/${frontend}")
  endif()
  file(STRINGS "${SOURCE_DIR}/${source}" lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS lines)
    if(line MATCHES "<(SDL[^>]*)>")
      if(NOT (top STREQUAL "frontends" AND frontend STREQUAL "window"))
        list(APPEND failures "${source}: includes SDL (${CMAKE_MATCH_1})")
      endif()
      continue()
    endif()
    if(line MATCHES "<([^>]+)>")
      set(system_header "${CMAKE_MATCH_1}")
      if(NOT system_header MATCHES "[./]")
        continue()  # the standard library's
      endif()
      list(FIND posix_headers "${system_header}" posix)
      if(NOT posix EQUAL -1 OR system_header MATCHES "^(sys|linux)/")
        require_in(system_users "${top}"
                   "${source}: ${top}/ talks to no system, so it may not include <${system_header}>")
        continue()
      endif()
      set(known FALSE)
      foreach(entry IN LISTS third_party)
        string(FIND "${entry}" "=" at)
        string(SUBSTRING "${entry}" 0 ${at} prefix)
        math(EXPR after "${at} + 1")
        string(SUBSTRING "${entry}" ${after} -1 owners)
        string(REPLACE "," ";" owners "${owners}")
        string(FIND "${system_header}" "${prefix}" starts)
        if(starts EQUAL 0)
          set(known TRUE)
          require_in(owners "${owner}" "${source}: ${owner}/ may not include <${system_header}>")
          break()
        endif()
      endforeach()
      if(NOT known)
        list(APPEND failures "${source}: <${system_header}> belongs to no library of the rules")
      endif()
      continue()
    endif()
    if(NOT line MATCHES "\"(([^\"/]+)/[^\"]*)\"")
      continue()
    endif()
    set(header "${CMAKE_MATCH_1}")
    set(target "${CMAKE_MATCH_2}")
    if(top STREQUAL "frontends")
      # Front-ends include their own folder, the engine and the libraries of
      # their row; never another front-end.
      set(row_name "${frontend}")
      if(frontend STREQUAL "")
        set(row_name main)
        if(NOT header MATCHES "/")
          continue()  # the program's own files, side by side
        endif()
      endif()
      if(target STREQUAL frontend)
        continue()
      endif()
      list(FIND engine_folders "${target}" in_engine)
      if(NOT in_engine EQUAL -1)
        continue()
      endif()
      list(FIND frontend_${row_name} "${target}" ok)
      list(FIND frontend_${row_name} "${header}" ok_header)
      if(ok EQUAL -1 AND ok_header EQUAL -1)
        list(FIND frontends "${target}" other)
        if(NOT other EQUAL -1)
          list(APPEND failures "${source}: the ${row_name} front-end includes ${target}/")
        else()
          list(APPEND failures "${source}: the ${row_name} front-end may not include ${header}")
        endif()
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
