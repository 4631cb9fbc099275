#include "terminal/cell_grid.h"

#include <algorithm>
#include <cmath>

#include "pc/cp437.h"

namespace moonform::frontends {
namespace {

void AppendNumber(std::string& out, unsigned v) {
  char buf[12];
  int n = 0;
  do {
    buf[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (n > 0) out.push_back(buf[--n]);
}

void AppendColour(std::string& out, const char* lead, Rgb24 c) {
  out.append(lead);
  AppendNumber(out, (c >> 16) & 0xFF);
  out.push_back(';');
  AppendNumber(out, (c >> 8) & 0xFF);
  out.push_back(';');
  AppendNumber(out, c & 0xFF);
  out.push_back('m');
}

}  // namespace

PictureRect FitPicture(int cols, int rows, double cell_aspect) {
  PictureRect r;
  if (cols <= 0 || rows <= 0) return r;
  // Width over height of the picture, counted in cells.
  const double shape = 4.0 / 3.0 * cell_aspect;
  r.cols = cols;
  r.rows = static_cast<int>(std::lround(cols / shape));
  if (r.rows > rows) {
    r.rows = rows;
    r.cols = std::min(cols, static_cast<int>(std::lround(rows * shape)));
  }
  r.cols = std::max(r.cols, 1);
  r.rows = std::max(r.rows, 1);
  r.x = (cols - r.cols) / 2;
  r.y = (rows - r.rows) / 2;
  return r;
}

int EncodeChanges(const CellGrid& before, const CellGrid& after, std::string& out) {
  const bool full = before.cols != after.cols || before.rows != after.rows;
  // The terminal's colours as the bytes so far leave them; unknown at first.
  struct Pen {
    bool fg_known = false, bg_known = false;
    Rgb24 fg = 0, bg = 0;
  };
  const auto put = [](const Cell& cell, Pen& pen, std::string& to) {
    if (!pen.bg_known || cell.bg != pen.bg) {
      AppendColour(to, "\x1b[48;2;", cell.bg);
      pen.bg = cell.bg;
      pen.bg_known = true;
    }
    if (cell.ch != U' ' && (!pen.fg_known || cell.fg != pen.fg)) {
      AppendColour(to, "\x1b[38;2;", cell.fg);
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
        AppendNumber(move, static_cast<unsigned>(y + 1));
        move.push_back(';');
        AppendNumber(move, static_cast<unsigned>(x + 1));
        move.push_back('H');
        // A short run of unchanged cells may be cheaper rewritten than
        // jumped over.
        bool filled = false;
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

}  // namespace moonform::frontends
