// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace moonform::terminal {

// A colour as 0xRRGGBB.
using Rgb24 = std::uint32_t;

// One character cell of the terminal: a character drawn in `fg` over `bg`.
// A blank shows only its background; its `fg` is ignored when comparing.
struct Cell {
  char32_t ch = U' ';
  Rgb24 fg = 0;
  Rgb24 bg = 0;
  bool SameLook(const Cell& o) const {
    return ch == o.ch && bg == o.bg && (ch == U' ' || fg == o.fg);
  }
};

// The whole terminal as a grid of cells, row by row.
struct CellGrid {
  int cols = 0;
  int rows = 0;
  std::vector<Cell> cells;

  void Resize(int c, int r) {
    cols = c;
    rows = r;
    cells.assign(static_cast<std::size_t>(c) * static_cast<std::size_t>(r), Cell{});
  }
  Cell& at(int x, int y) { return cells[Index(x, y)]; }
  const Cell& at(int x, int y) const { return cells[Index(x, y)]; }
  // The place of the cell at column x, row y (both on the grid) in cells.
  std::size_t Index(int x, int y) const { return static_cast<std::size_t>(y * cols + x); }
};

// Where the picture stands in the terminal, in cells.
struct PictureRect {
  int x = 0;
  int y = 0;
  int cols = 0;
  int rows = 0;
};

// The picture is never larger than this, whatever the pane: 320 x 120 cells
// already show every screen pixel in more than one subpixel, and a pane of
// 20000 x 20000 cells then costs no more than one of 320 x 120.
inline constexpr int kMaxPictureCols = 320;
inline constexpr int kMaxPictureRows = 120;

// The largest picture of 4:3 shape that fits `cols` x `rows` cells (and the
// limits above), centred.
// `cell_aspect` is a cell's height over its width (about 2 in most terminal
// fonts). The VGA's 320 x 200 pixels are 1.2 times as tall as wide, so the
// screen is 4:3.
PictureRect FitPicture(int cols, int rows, double cell_aspect);

// How many colours the terminal shows.
enum class ColourDepth {
  kTrue,  // 24-bit: SGR 38;2;r;g;b and 48;2;r;g;b
  k256,   // xterm's 256: the 6 x 6 x 6 cube and the gray ramp (SGR 38;5;n)
  k16,    // the sixteen ANSI colours (SGR 30..37, 90..97 and 40..47, 100..107)
};

// The colour `c` shows as at `depth`, and its colour number there (0 at
// truecolour). The sixteen are taken as xterm's default colours.
Rgb24 Quantize(Rgb24 c, ColourDepth depth);
int ColourNumber(Rgb24 c, ColourDepth depth);
// Every cell's colours as they show at `depth`, so that cells that look the
// same compare equal.
void QuantizeGrid(CellGrid& grid, ColourDepth depth);

// Where a grid stands in the terminal and how its colours are written.
struct EncodeOptions {
  int left = 0;  // the terminal column (0-based) of the grid's first column
  int top = 0;
  ColourDepth depth = ColourDepth::kTrue;
};

// The smallest picture on which the show's text still reads: a typed answer
// (40 characters) fits a row, and the menu's lines, 10 pixels apart, land in
// rows of their own.
inline constexpr int kMinPictureCols = 40;
inline constexpr int kMinPictureRows = 21;
// The smallest pane of 2:1 cells that gives such a picture.
inline constexpr int kMinTerminalCols = 56;
inline constexpr int kMinTerminalRows = 21;
inline bool PictureIsReadable(const PictureRect& r) {
  return r.cols >= kMinPictureCols && r.rows >= kMinPictureRows;
}

// Appends to `out` the bytes that turn a terminal showing `before` into one
// showing `after`: cursor moves to the cells that changed, SGR colour
// sequences of the chosen depth where the colour changes, and the characters
// in UTF-8. When `before` has another size (or is empty), every cell is
// written. Returns the number of cells written.
int EncodeChanges(const CellGrid& before, const CellGrid& after, std::string& out,
                  const EncodeOptions& options = {});

}  // namespace moonform::terminal
