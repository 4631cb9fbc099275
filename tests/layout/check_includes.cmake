# SPDX-License-Identifier: GPL-2.0-or-later
# The layout's include rules, checked on every source file under src/:
#
#   - the PC library includes only the standard library (and itself);
#   - the engine includes only itself and the PC library: no front-end, no
#     shared front-end library, no SDL; and its folders are ranked, each
#     including only folders of lower rank (`engine_ranks`, lowest first), so
#     no two of them include each other;
#   - each shared library includes only what its row in HACKING.md's table
#     says it may use (a folder, or single headers of one);
#   - no front-end includes another front-end's header, and each includes
#     only the libraries of its row in HACKING.md;
#   - system headers (<...>): the standard library's everywhere; the POSIX
#     and Linux headers only in the libraries that talk to the system; each
#     other library's headers only where HACKING says it is used (toml++ in
#     formfile/, CLI11 in cli/, SDL and Xlib in the window, FFmpeg and zlib in
#     capture/, libpng in png/, terminfo in the terminal,
#     nlohmann/json in headless, Emscripten in the page; SQLite and libpq in
#     board/store/, libsodium in board/accounts/, libmicrohttpd in
#     board/http/).
#
# The board's libraries are the folders of board/ (board/store/, ...), and
# its program board/main.cpp: a file there belongs to the row of its
# sub-folder (or of itself), and an include of "board/x/..." is of the
# library board/x.
#
# Every top folder but `frontends/` is a library and needs its row in
# HACKING.md's table (read by hacking_table.cmake): a new one fails the check
# until it has one. A tree of no source fails too.
#
#   cmake -DSOURCE_DIR=src -DHACKING=HACKING.md -P check_includes.cmake
cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED HACKING)
  message(FATAL_ERROR "check_includes: HACKING (HACKING.md, whose table has the rules) is not set")
endif()

# The engine's folders by rank, lowest first, after the PC library: the
# platform's interfaces, the form model, the screen primitives and the font,
# the effects, the application file, the questionnaire, the closing screen,
# the show's flow.
set(engine_ranks platform form gfx effects appfile questionnaire finale flow)
set(engine ${engine_ranks})
# What each top folder may include besides itself ("..." includes only): the
# engine's folders those of lower rank, every other library and front-end
# what its row of HACKING.md's table says it may use ("engine" standing for
# the engine's folders and the PC library, `x/y.h` for that header alone).
# The program's own files (main.cpp and its neighbours) are the front-end
# "main".
set(below pc)
foreach(part IN LISTS engine_ranks)
  set(allowed_${part} ${below})
  list(APPEND below ${part})
endforeach()
include(${CMAKE_CURRENT_LIST_DIR}/hacking_table.cmake)
read_hacking_table("${HACKING}")
set(table_failures ${hacking_failures})
set(frontends "")
set(libraries "")
foreach(row RANGE 1 ${hacking_rows})
  foreach(folder IN LISTS hacking_row_${row}_folders)
    if(folder MATCHES "^frontends/(.+)$")
      if(NOT CMAKE_MATCH_1 STREQUAL "main")
        list(APPEND frontends "${CMAKE_MATCH_1}")
      endif()
    else()
      list(APPEND libraries "${folder}")
    endif()
  endforeach()
endforeach()
foreach(row RANGE 1 ${hacking_rows})
  set(uses "")
  foreach(name IN LISTS hacking_row_${row}_names)
    list(FIND libraries "${name}" is_library)
    list(FIND frontends "${name}" is_frontend)
    if(name STREQUAL "engine")
      list(APPEND uses ${engine} pc)
    elseif(is_library EQUAL -1 AND is_frontend EQUAL -1)
      list(APPEND table_failures "HACKING.md's row of ${hacking_row_${row}_folders} names '${name}', which is no library")
    else()
      list(APPEND uses "${name}")
    endif()
  endforeach()
  list(APPEND uses ${hacking_row_${row}_headers})
  foreach(folder IN LISTS hacking_row_${row}_folders)
    list(FIND engine_ranks "${folder}" ranked)
    if(NOT ranked EQUAL -1)
      continue()  # the engine's folders go by their ranks
    endif()
    if(folder MATCHES "^frontends/(.+)$")
      set(frontend_${CMAKE_MATCH_1} "${uses}")
    else()
      set(allowed_${folder} "${uses}")
    endif()
  endforeach()
endforeach()
if(NOT DEFINED allowed_pc)
  list(APPEND table_failures "HACKING.md's table has no row of src/pc/")
endif()

# System headers. The standard library's are named without ".h" or "/"
# (<vector>, <cstdio>); POSIX's and Linux's are these, and may be used where
# `system_users` says; every other one belongs to its owners (a list with
# commas).
set(posix_headers fcntl.h unistd.h poll.h pthread.h signal.h dirent.h dlfcn.h stdio.h termios.h
    langinfo.h pty.h arpa/inet.h netdb.h)
set(system_users posix console capture delivery native formfile frontends board/store board/http board/main.cpp)
set(third_party "toml++/=formfile" "CLI/=cli" "nlohmann/=frontends/headless" "SDL=frontends/window"
    "X11/=frontends/window" "libavcodec/=capture" "libavformat/=capture" "libavutil/=capture"
    "zlib.h=capture" "png.h=png" "term.h=frontends/terminal"
    "curses.h=frontends/terminal" "emscripten=frontends/web" "unicode/=formfile"
    "sqlite3.h=board/store" "libpq-fe.h=board/store" "sodium.h=board/accounts,board/notify"
    "microhttpd.h=board/http" "curl/=board/notify,delivery")

# The library a path under src/ (a source's, or an include's) belongs to:
# its first folder, or for the folders of several libraries (board/) its
# first two parts when a row of the table names them.
function(library_of path out)
  string(REPLACE "/" ";" parts "${path}")
  list(GET parts 0 first)
  list(LENGTH parts depth)
  if(depth GREATER 1)
    list(GET parts 1 second)
    list(FIND libraries "${first}/${second}" nested)
    if(NOT nested EQUAL -1)
      set(${out} "${first}/${second}" PARENT_SCOPE)
      return()
    endif()
  endif()
  set(${out} "${first}" PARENT_SCOPE)
endfunction()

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
set(failures ${table_failures})
foreach(source IN LISTS sources)
  string(REPLACE "/" ";" parts "${source}")
  library_of("${source}" top)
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
    library_of("${header}" target)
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
      list(FIND engine_ranks "${top}" top_rank)
      list(FIND engine_ranks "${target}" target_rank)
      if(NOT top_rank EQUAL -1 AND NOT target_rank EQUAL -1)
        list(APPEND failures "${source}: ${top}/ ranks below ${target}/, so it may not include ${header}")
      else()
        list(APPEND failures "${source}: ${top}/ may not include ${header}")
      endif()
    endif()
  endforeach()
endforeach()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "include rules broken:\n  ${text}")
endif()
list(LENGTH sources count)
message(STATUS "include rules hold in ${count} files")
