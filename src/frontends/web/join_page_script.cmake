# SPDX-License-Identifier: GPL-2.0-or-later
# Joins the page's scripts into the one script the page loads, in the order
# given (the facts first), and stops the build when a script reads a fact
# (`PageFacts.name`) that the facts don't state, which would read as
# undefined in the browser.
#
#   cmake -DFACTS=page_facts.js "-DPARTS=a.js;b.js" -DOUT=moonform_page.js
#         -P join_page_script.cmake

file(READ ${FACTS} joined)
string(REGEX MATCHALL "\n  [A-Za-z]+:" stated "${joined}")
string(REGEX REPLACE "\n  ([A-Za-z]+):" "\\1" stated "${stated}")
foreach(part IN LISTS PARTS)
  file(READ ${part} text)
  string(REGEX MATCHALL "PageFacts\\.[A-Za-z]+" used "${text}")
  list(REMOVE_DUPLICATES used)
  foreach(use IN LISTS used)
    string(REPLACE "PageFacts." "" name "${use}")
    list(FIND stated "${name}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${part} reads PageFacts.${name}, which page_facts.cpp doesn't write")
    endif()
  endforeach()
  string(APPEND joined "\n${text}")
endforeach()

file(WRITE ${OUT} "${joined}")
