#pragma once

#include <string>

#include "terminal/cell_grid.h"
#include "terminal/picture.h"

namespace moonform::frontends {

// What the terminal can show, from the environment: colours from COLORTERM,
// TERM and its terminfo entry; characters from the locale and TERM.
struct TerminalCaps {
  ColourDepth depth = ColourDepth::kTrue;
  Symbols symbols = Symbols::kQuadrants;
  bool utf8 = true;
};

// Colour depth: truecolour when COLORTERM says "truecolor" or "24bit" or the
// terminfo entry has the RGB (or Tc) flag or more than 256 colours; 256 when
// terminfo counts 256 (or TERM ends in "256color"); 16 otherwise.
// Characters: ASCII when the locale's character set (LC_ALL, LC_CTYPE, LANG)
// isn't UTF-8; half blocks alone on the Linux console (TERM=linux), whose
// font has no quadrants; quadrants elsewhere.
TerminalCaps DetectCaps();

// Why `TERM` can't run the show (unset, empty, "dumb"), or "" when it can.
std::string TermProblem();

}  // namespace moonform::frontends
