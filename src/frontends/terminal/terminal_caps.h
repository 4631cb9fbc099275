// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <string_view>

#include "cli/command_line.h"
#include "terminal/cell_grid.h"
#include "terminal/picture.h"

namespace moonform::terminal {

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

// Which way pictures are drawn: the command line's names for them.
using Graphics = cli::TerminalGraphics;

// What a terminal said to the graphics questions (`kGraphicsQuery`).
struct GraphicsReplies {
  bool kitty = false;                         // the kitty graphics query was answered OK
  bool sixel = false;                         // the primary device attributes name sixel (4)
  bool answered = false;                      // the device attributes came back at all
  int width_px = 0, height_px = 0;            // the text area in pixels (CSI 4 ; h ; w t)
  int cell_width_px = 0, cell_height_px = 0;  // one cell (CSI 6 ; h ; w t)
  // The largest sixel picture the terminal draws (XTSMGRAPHICS, sixel
  // geometry: CSI ? 2 ; 0 ; w ; h S), 0 when it didn't say.
  int sixel_max_width = 0, sixel_max_height = 0;
};

// The largest sixel picture assumed of a terminal that doesn't tell: xterm's
// default maximum graphic size.
inline constexpr int kDefaultSixelMaxWidth = 1000;
inline constexpr int kDefaultSixelMaxHeight = 1000;

// The questions, in this order: the kitty graphics query (image 31, one
// pixel, query only), the text area and the cell size in pixels, the
// largest sixel picture (XTSMGRAPHICS, item 2, read), and last the primary
// device attributes, which every terminal answers, so their answer ends the
// wait.
inline constexpr char kGraphicsQuery[] =
    "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\\x1b[14t\x1b[16t\x1b[?2;1;0S\x1b[c";

// Reads the answers out of what the terminal sent back; anything else in it
// (keys typed meanwhile) is passed over.
GraphicsReplies ParseGraphicsReplies(std::string_view bytes);
// `bytes` without the answers in them: the keys typed meanwhile.
std::string WithoutGraphicsReplies(std::string_view bytes);
// True once `bytes` hold the answer to the device attributes.
bool HasDeviceAttributes(std::string_view bytes);

// The protocol to use: `wanted` unless it is `kAuto`; then kitty where the
// kitty query was answered, sixel where the device attributes name it and the
// pixel size is known, symbols otherwise.
Graphics ChooseGraphics(Graphics wanted, const GraphicsReplies& replies);

// Why `TERM` can't run the show (unset, empty, "dumb"), or "" when it can.
std::string TermProblem();

}  // namespace moonform::terminal
