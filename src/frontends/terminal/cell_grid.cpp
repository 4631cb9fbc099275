// SPDX-License-Identifier: GPL-2.0-or-later
#include "terminal/cell_grid.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "pc/cp437.h"
#include "platform/display.h"

namespace moonform::terminal {
namespace {

// Digits come out lowest first into `buf` and are then copied backwards. The do-while makes 0 give
// one digit instead of none, and 12 bytes hold the ten digits of a 32-bit value.
void AppendNumber(std::string& out, unsigned v) {
  char buf[12];
  int n = 0;
  do {
    buf[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (n > 0) out.push_back(buf[--n]);
}

// xterm's default sixteen colours, in ANSI order.
constexpr Rgb24 kSixteen[16] = {0x000000, 0xCD0000, 0x00CD00, 0xCDCD00, 0x0000EE, 0xCD00CD,
                                0x00CDCD, 0xE5E5E5, 0x7F7F7F, 0xFF0000, 0x00FF00, 0xFFFF00,
                                0x5C5CFF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
// The steps are uneven (95 first, then 40 each), so the nearest level has to be searched for, not
// divided out.
constexpr int kCubeLevel[6] = {0, 95, 135, 175, 215, 255};

// A squared distance with green weighted most and blue least, good only for comparing. Its largest
// value, 7 * 255 * 255 = 455175, fits an int.
int Distance(Rgb24 a, Rgb24 b) {
  const int dr = static_cast<int>((a >> 16) & 0xFF) - static_cast<int>((b >> 16) & 0xFF);
  const int dg = static_cast<int>((a >> 8) & 0xFF) - static_cast<int>((b >> 8) & 0xFF);
  const int db = static_cast<int>(a & 0xFF) - static_cast<int>(b & 0xFF);
  return 2 * dr * dr + 4 * dg * dg + db * db;
}

// Entry 196, for example, leaves 180 after the 16 is taken off: 180 / 36 = 5, and both other
// digits are 0, so it is 0xFF0000.
Rgb24 Colour256(int n) {
  if (n < 16) return kSixteen[n];
  if (n >= 232) {
    const Rgb24 v = static_cast<Rgb24>(8 + 10 * (n - 232));
    return v << 16 | v << 8 | v;
  }
  n -= 16;
  return static_cast<Rgb24>(kCubeLevel[n / 36]) << 16 |
         static_cast<Rgb24>(kCubeLevel[n / 6 % 6]) << 8 | static_cast<Rgb24>(kCubeLevel[n % 6]);
}

// A tie keeps the lower level: 115 lies 20 from both 95 and 135 and gives 95.
constexpr int NearestLevel(int v) {
  int best = 0;
  for (int i = 1; i < 6; ++i) {
    const int d = kCubeLevel[i] - v, d_best = kCubeLevel[best] - v;
    if ((d < 0 ? -d : d) < (d_best < 0 ? -d_best : d_best)) best = i;
  }
  return best;
}

// Each component value's nearest cube level, and that times 36, 6 and 1:
// a colour's cube entry is three look-ups and two additions.
struct CubeTables {
  std::array<std::uint8_t, 256> red{}, green{}, blue{};
};
constexpr CubeTables MakeCubeTables() {
  CubeTables t;
  for (int v = 0; v < 256; ++v) {
    const int level = NearestLevel(v);
    // Only red carries the cube's offset of 16, so the three parts add up to 16..231.
    t.red[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(16 + 36 * level);
    t.green[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(6 * level);
    t.blue[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(level);
  }
  return t;
}
constexpr CubeTables kCube = MakeCubeTables();

// Weighs the best cube entry against one gray; a tie goes to the cube. The result is never below
// 16, the entries that `Colour256` takes from `kSixteen`.
int Nearest256(Rgb24 c) {
  const unsigned r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
  const int cube = kCube.red[r] + kCube.green[g] + kCube.blue[b];
  // Taking 3 off the mean before dividing rounds to the nearest step of 8, 18, 28...: a mean of
  // 128 gives 12, entry 244, which is exactly 128. The clamp holds white, which would give 25, at
  // the last step.
  const int gray = 232 + std::clamp((static_cast<int>(r + g + b) / 3 - 3) / 10, 0, 23);
  return Distance(c, Colour256(gray)) < Distance(c, Colour256(cube)) ? gray : cube;
}

// The nearest of the sixteen; a colour that isn't almost black never becomes
// black, so a dim star stays a dark gray dot.
int Nearest16(Rgb24 c) {
  const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
  // The weights add up to 8, so a gray counts as black below 24. Past this test the loop starts at
  // 1 and entry 0 can't be chosen.
  if (2 * r + 5 * g + b < 8 * 24) return 0;
  int best = 8;
  for (int i = 1; i < 16; ++i) {
    if (Distance(c, kSixteen[i]) < Distance(c, kSixteen[best])) best = i;
  }
  return best;
}

void AppendColour(std::string& out, bool foreground, Rgb24 c, ColourDepth depth) {
  out.append("\x1b[");
  switch (depth) {
    case ColourDepth::kTrue:
      out.append(foreground ? "38;2;" : "48;2;");
      AppendNumber(out, (c >> 16) & 0xFF);
      out.push_back(';');
      AppendNumber(out, (c >> 8) & 0xFF);
      out.push_back(';');
      AppendNumber(out, c & 0xFF);
      break;
    case ColourDepth::k256:
      out.append(foreground ? "38;5;" : "48;5;");
      AppendNumber(out, static_cast<unsigned>(Nearest256(c)));
      break;
    case ColourDepth::k16: {
      const int n = Nearest16(c);
      // Entries 8 to 15 lie 60 above the plain codes: entry 9 is 30 + 60 + 1 = 91 as foreground
      // and 101 as background.
      AppendNumber(out, static_cast<unsigned>((foreground ? 30 : 40) + (n < 8 ? n : 60 + n - 8)));
      break;
    }
  }
  out.push_back('m');
}

}  // namespace

Rgb24 Quantize(Rgb24 c, ColourDepth depth) {
  switch (depth) {
    case ColourDepth::k256:
      return Colour256(Nearest256(c));
    case ColourDepth::k16:
      return kSixteen[Nearest16(c)];
    default:
      return c;
  }
}

int ColourNumber(Rgb24 c, ColourDepth depth) {
  switch (depth) {
    case ColourDepth::k256:
      return Nearest256(c);
    case ColourDepth::k16:
      return Nearest16(c);
    default:
      return 0;
  }
}

// Quantizing twice changes nothing, as a palette colour is its own nearest entry; `EncodeChanges`
// may therefore look up the number of an already quantized colour.
void QuantizeGrid(CellGrid& grid, ColourDepth depth) {
  if (depth == ColourDepth::kTrue) return;
  // Pictures hold few colours: the last one's answer is usually the next's.
  Rgb24 from = 0, to = Quantize(0, depth);
  for (Cell& cell : grid.cells) {
    for (Rgb24* c : {&cell.fg, &cell.bg}) {
      if (*c != from) {
        from = *c;
        to = Quantize(from, depth);
      }
      *c = to;
    }
  }
}

// Takes the full width first and falls back to the full height. For 80 x 24 cells of aspect 2 the
// shape is 8/3: 80 columns would need 30 rows, so it becomes 64 x 24 at x = 8.
PictureRect FitPicture(int cols, int rows, double cell_aspect) {
  PictureRect r;
  if (cols <= 0 || rows <= 0) return r;
  const int pane_cols = cols, pane_rows = rows;
  cols = std::min(cols, kMaxPictureCols);
  rows = std::min(rows, kMaxPictureRows);
  // Width over height of the picture, counted in cells.
  const double shape = static_cast<double>(platform::kMonitorShapeWidth) /
                       platform::kMonitorShapeHeight * cell_aspect;
  r.cols = cols;
  r.rows = static_cast<int>(std::lround(cols / shape));
  if (r.rows > rows) {
    r.rows = rows;
    r.cols = std::min(cols, static_cast<int>(std::lround(rows * shape)));
  }
  // On a tiny pane the rounding can reach 0: one column at shape 8/3 gives 0.375 rows.
  r.cols = std::max(r.cols, 1);
  r.rows = std::max(r.rows, 1);
  // Centred in the whole pane, not in the limited size.
  r.x = (pane_cols - r.cols) / 2;
  r.y = (pane_rows - r.rows) / 2;
  return r;
}

int EncodeChanges(const CellGrid& before, const CellGrid& after, std::string& out,
                  const EncodeOptions& options) {
  const ColourDepth depth = options.depth;
  // Also guards the indexing: `before` is read only when both sizes agree.
  const bool full = before.cols != after.cols || before.rows != after.rows;
  // The terminal's colours as the bytes so far leave them; unknown at first.
  struct Pen {
    // Flags are needed because 0 is a real colour, black.
    bool fg_known = false, bg_known = false;
    Rgb24 fg = 0, bg = 0;
  };
  // Compares colours, not their numbers at `depth`, so shades that quantize alike repeat a
  // sequence unless the grids went through `QuantizeGrid`. A blank leaves the foreground alone,
  // and the pen keeps what the terminal really has.
  const auto put = [depth](const Cell& cell, Pen& pen, std::string& to) {
    if (!pen.bg_known || cell.bg != pen.bg) {
      AppendColour(to, false, cell.bg, depth);
      pen.bg = cell.bg;
      pen.bg_known = true;
    }
    if (cell.ch != U' ' && (!pen.fg_known || cell.fg != pen.fg)) {
      AppendColour(to, true, cell.fg, depth);
      pen.fg = cell.fg;
      pen.fg_known = true;
    }
    pc::AppendUtf8(to, cell.ch);
  };
  Pen pen;
  int cx = -1, cy = -1;  // where the cursor stands; -1 when unknown
  int written = 0;
  std::string move, gap;
  for (int y = 0; y < after.rows; ++y) {
    for (int x = 0; x < after.cols; ++x) {
      const Cell& cell = after.at(x, y);
      if (!full && cell.SameLook(before.at(x, y))) continue;
      if (cx != x || cy != y) {
        move.assign("\x1b[");
        // Terminal positions count from 1, the grid and its offsets from 0.
        AppendNumber(move, static_cast<unsigned>(options.top + y + 1));
        move.push_back(';');
        AppendNumber(move, static_cast<unsigned>(options.left + x + 1));
        move.push_back('H');
        // A short run of unchanged cells may be cheaper rewritten than
        // jumped over.
        bool filled = false;
        // Tried on a copy of the pen and in a separate buffer, so a rejected gap leaves no trace.
        // Two plain letters in the current colours cost 2 bytes against 7 for a move such as row
        // 5, column 12.
        if (cy == y && cx >= 0 && x > cx && x - cx <= 4) {
          gap.clear();
          Pen gap_pen = pen;
          for (int gx = cx; gx < x; ++gx) put(after.at(gx, y), gap_pen, gap);
          if (gap.size() < move.size()) {
            out.append(gap);
            pen = gap_pen;
            filled = true;
          }
        }
        if (!filled) out.append(move);
      }
      put(cell, pen, out);
      // Cells rewritten to fill a gap are not counted.
      ++written;
      cx = x + 1;
      cy = y;
      // Writing into the last column leaves the cursor's place unclear
      // (pending wrap); the next cell always gets an explicit move.
      if (cx >= after.cols) cx = cy = -1;
    }
  }
  return written;
}

}  // namespace moonform::terminal
