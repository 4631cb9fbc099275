# SPDX-License-Identifier: GPL-2.0-or-later
# Makes the page's preview picture: runs the native program headless with the
# preview key script and copies its one shot to each place given.
#
#   cmake -DPROGRAM=moonform -DKEYS=preview.keys -DDIR=work/ -DOUT="a.png;b.png"
#         [-DFORM=form.toml] -P preview_picture.cmake

file(MAKE_DIRECTORY ${DIR})
# The page's form, when it plays a form file (FORM, else empty).
set(form_option "")
if(FORM)
  set(form_option --form ${FORM})
endif()
execute_process(
  COMMAND ${PROGRAM} --headless --keys ${KEYS} --seed 1987 --shots ${DIR} ${form_option}
  WORKING_DIRECTORY ${DIR}
  RESULT_VARIABLE result
  OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} ended with ${result} making the preview picture")
endif()
foreach(out ${OUT})
  file(COPY_FILE ${DIR}/preview.png ${out})
endforeach()
