# SPDX-License-Identifier: GPL-2.0-or-later
# Build step: turns the logo artwork (a binary PGM, P5, of palette indices)
# into the C++ source of a constant table, one commented line per picture row.
# A CMake script, so that every build (the native one and the browser one)
# makes the table the same way, with nothing to compile first.
#
#   cmake -DINPUT=logo.pgm -DOUTPUT=logo_data.cpp -DSYMBOL=kLogoPixels
#         -DWIDTH=144 -DHEIGHT=47 -DHEADER=form/builtin_form.h -P pgm_to_table.cmake

cmake_minimum_required(VERSION 3.25)

foreach(var INPUT OUTPUT SYMBOL WIDTH HEIGHT HEADER)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "pgm_to_table: ${var} is not set")
  endif()
endforeach()

file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")

# The header: "P5", then width, height and maxval as decimal numbers, each
# after blanks and '#' comments, then a single blank before the pixels.
set(pos 0)
macro(byte_at index out)
  math(EXPR _offset "(${index}) * 2")
  string(SUBSTRING "${hex}" ${_offset} 2 _hex)
  math(EXPR ${out} "0x${_hex}")
endmacro()

byte_at(0 b0)
byte_at(1 b1)
if(NOT b0 EQUAL 80 OR NOT b1 EQUAL 53)  # "P5"
  message(FATAL_ERROR "pgm_to_table: ${INPUT} is not a binary (P5) PGM")
endif()
set(pos 2)
set(numbers "")
foreach(field width height maxval)
  # Blanks and comments.
  while(TRUE)
    if(pos GREATER_EQUAL size)
      message(FATAL_ERROR "pgm_to_table: ${INPUT}: the header is cut short")
    endif()
    byte_at(${pos} c)
    if(c EQUAL 35)  # '#': to the end of the line
      while(pos LESS size AND NOT c EQUAL 10)
        math(EXPR pos "${pos} + 1")
        byte_at(${pos} c)
      endwhile()
    elseif(c EQUAL 32 OR (c GREATER_EQUAL 9 AND c LESS_EQUAL 13))
      math(EXPR pos "${pos} + 1")
    else()
      break()
    endif()
  endwhile()
  set(value 0)
  set(digits 0)
  while(pos LESS size)
    byte_at(${pos} c)
    if(c LESS 48 OR c GREATER 57)
      break()
    endif()
    math(EXPR value "${value} * 10 + ${c} - 48")
    math(EXPR pos "${pos} + 1")
    math(EXPR digits "${digits} + 1")
  endwhile()
  if(digits EQUAL 0)
    message(FATAL_ERROR "pgm_to_table: ${INPUT}: bad PGM header")
  endif()
  set(${field} ${value})
endforeach()
if(NOT width EQUAL WIDTH OR NOT height EQUAL HEIGHT)
  message(FATAL_ERROR
    "pgm_to_table: picture is ${width}x${height}, expected ${WIDTH}x${HEIGHT}")
endif()
if(NOT maxval EQUAL 255)
  message(FATAL_ERROR "pgm_to_table: maxval must be 255 (one palette index a pixel)")
endif()
math(EXPR pos "${pos} + 1")  # the single blank after maxval
math(EXPR count "${width} * ${height}")
math(EXPR available "${size} - ${pos}")
if(available LESS count)
  message(FATAL_ERROR "pgm_to_table: ${INPUT}: the picture data is short")
endif()

# The pixels, row by row: two hex digits a byte become " N,".
math(EXPR data_offset "${pos} * 2")
math(EXPR data_length "${count} * 2")
string(SUBSTRING "${hex}" ${data_offset} ${data_length} data)
set(body "")
math(EXPR row_hex "${width} * 2")
math(EXPR last_row "${height} - 1")
foreach(y RANGE ${last_row})
  math(EXPR start "${y} * ${row_hex}")
  string(SUBSTRING "${data}" ${start} ${row_hex} row)
  string(REGEX REPLACE "(..)" "0x\\1;" row_list "${row}")
  set(line "")
  foreach(v IN LISTS row_list)
    if(NOT v STREQUAL "")
      math(EXPR d "${v}")
      string(APPEND line " ${d},")
    endif()
  endforeach()
  string(APPEND body "    // row ${y}\n   ${line}\n")
endforeach()

get_filename_component(input_name "${INPUT}" NAME)
file(WRITE "${OUTPUT}.tmp"
  "// Generated from assets/${input_name} by tools/pgm_to_table.cmake; edit the picture, not this.\n"
  "#include \"${HEADER}\"\n\nnamespace moonform {\n\n"
  "const std::array<std::uint8_t, ${count}> ${SYMBOL} = {\n${body}};\n\n}  // namespace moonform\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
