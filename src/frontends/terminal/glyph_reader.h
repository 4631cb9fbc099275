// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <vector>

#include "platform/display.h"

namespace moonform::terminal {

// One glyph of the show's own pixel font found on the screen.
struct ReadGlyph {
  char ch = 0;              // the character it stands for: a..y, 3, ? for the
                            // small set, A..Z, 0..9 and signs for the capitals
  std::uint8_t colour = 0;  // the palette entry it is drawn in
  std::int16_t x = 0;       // the top-left corner of its pixels
  std::int16_t y = 0;
  std::uint8_t width = 0;
  std::uint8_t height = 0;
  std::int16_t origin_x = 0;  // where the show placed it (its pixels may reach left of it)
  bool capital = false;
};

// Reads the text the show has drawn (the prompts, the menu words, the typed
// answers) back out of the screen, so a terminal too coarse for 7-pixel
// glyphs can write it as characters.
//
// The font's glyphs are drawn once, through the show's own font and line
// rule, into masks. A glyph is found where all its pixels have one of the
// text's colours (240 and up: the top copy of a prompt, the menu words, the
// answers) and few other pixels of its box and the ring around it are as
// bright (the logo's grays, up to 249, hold small shapes but always among
// others as bright).
// Overlapping finds keep the larger glyph (E over the I inside it), and the
// darker copies of an embossed prompt, one to four pixels down and right of
// the bright one, are dropped. Everything is one pass over the front-layer
// pixels; nothing is kept between pictures.
class GlyphReader {
 public:
  GlyphReader();

  // The glyphs on the screen, line by line from the top (a line: centres
  // within 4 rows of its first glyph's), left to right within a line. `shade`
  // (64,000 entries, row by row) is set to 1 for the front-layer pixels that
  // belong to the text: the glyphs and the emboss below and right of them.
  //
  // With `answer_line` (the show reads an answer), the answer line is read
  // cell by cell instead (`ReadAnswerLine`).
  void Read(const platform::FrameBuffer& frame, std::vector<ReadGlyph>& glyphs,
            std::vector<std::uint8_t>& shade, bool answer_line = false) const;

 private:
  // The answer line, whose glyphs stand at fixed origins 7 pixels apart:
  // each cell is read as the capital that best explains its pixels. A
  // glyph's pixels inside its own cell stay until it is taken back, but those
  // that reach into a neighbour's cell (W, V, X, Y to the right, T and J to
  // the left) go when Backspace clears that cell, and those of a glyph taken
  // back stay in its neighbours' cells as fragments. So a capital fits a cell
  // when all of its pixels inside the cell are lit; of the fits, the one
  // that explains most of the cell's lit pixels (less those its chosen
  // neighbours' reach explains) wins, and a cell that no capital explains
  // better than it leaves unexplained reads as blank. Appends the glyphs and
  // marks the whole line's front-layer pixels in `shade`.
  void ReadAnswerLine(const platform::FrameBuffer& frame, std::vector<ReadGlyph>& glyphs,
                      std::vector<std::uint8_t>& shade) const;

  // A capital's pixels relative to its origin.
  struct CellMask {
    char ch;
    std::vector<std::int8_t> dx, dy;
  };
  std::vector<CellMask> capitals_;

  struct Mask {
    char ch;
    std::int8_t x0, y0;     // the box of its pixels, relative to the first pixel
    std::int8_t origin_dx;  // the glyph's origin, relative to the first pixel
    bool capital;
    std::uint8_t width, height;
    std::vector<std::int16_t> dx, dy;  // its pixels relative to the first one
  };
  std::vector<Mask> masks_;
};

}  // namespace moonform::terminal
