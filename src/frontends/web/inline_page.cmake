# SPDX-License-Identifier: GPL-2.0-or-later
# Makes the single page: the site's index.html with the style sheet and the
# two scripts it links put inside it.
#
#   cmake -DHTML=index.html -DCSS=moonform.css -DPAGE_JS=moonform_page.js
#         -DSHOW_JS=moonform.js -DOUT=moonform.html -P inline_page.cmake
#
# PAGE_JS is the page's script as the build joins it from its parts, SHOW_JS
# the show built with its WebAssembly inside (Emscripten's single file
# output).

file(READ ${HTML} page)
file(READ ${CSS} css)
file(READ ${PAGE_JS} page_js)
file(READ ${SHOW_JS} show_js)

# A script's text ends at the first "</script" in it, whatever the script
# means by it; inside a script "<\/script" reads the same.
foreach(script page_js show_js)
  string(REPLACE "</script" "<\\/script" ${script} "${${script}}")
endforeach()

# Replaces the one line `link` of the page by `text`; the build fails when
# the page no longer has that line.
function(inline link text)
  string(FIND "${page}" "${link}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${HTML} has no ${link}")
  endif()
  string(REPLACE "${link}" "${text}" page "${page}")
  set(page "${page}" PARENT_SCOPE)
endfunction()

# The page tells the single page from the site (for its message when the
# show fails to load). Each later line is looked for in what the earlier ones
# put in too, so the show's script, the largest text, goes in last.
inline("<html lang=\"en\">" "<html lang=\"en\" data-single-page>")
inline("<link rel=\"stylesheet\" href=\"moonform.css\">" "<style>\n${css}</style>")
inline("<script src=\"moonform_page.js\"></script>" "<script>\n${page_js}</script>")
inline("<script src=\"moonform.js\" onerror=\"MoonformPage.loadFailed()\"></script>" "<script>\n${show_js}</script>")

file(WRITE ${OUT} "${page}")
