#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace moonform::frontends {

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
    cells.assign(static_cast<std::size_t>(c) * r, Cell{});
  }
  Cell& at(int x, int y) { return cells[static_cast<std::size_t>(y) * cols + x]; }
  const Cell& at(int x, int y) const { return cells[static_cast<std::size_t>(y) * cols + x]; }
};

// Where the picture stands in the terminal, in cells.
struct PictureRect {
  int x = 0;
  int y = 0;
  int cols = 0;
  int rows = 0;
};

// The largest picture of 4:3 shape that fits `cols` x `rows` cells, centred.
// `cell_aspect` is a cell's height over its width (about 2 in most terminal
// fonts). The VGA's 320 x 200 pixels are 1.2 times as tall as wide, so the
// screen is 4:3.
PictureRect FitPicture(int cols, int rows, double cell_aspect);

// Appends to `out` the bytes that turn a terminal showing `before` into one
// showing `after`: cursor moves to the cells that changed, truecolour SGR
// sequences (38;2 and 48;2) where the colour changes, and the characters in
// UTF-8. When `before` has another size (or is empty), every cell is written.
// Returns the number of cells written.
int EncodeChanges(const CellGrid& before, const CellGrid& after, std::string& out);

}  // namespace moonform::frontends
