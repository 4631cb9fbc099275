// SPDX-License-Identifier: GPL-2.0-or-later
#include "terminal/picture.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>

#include "terminal/glyph_reader.h"

namespace moonform::terminal {

using platform::kScreenHeight;
using platform::kScreenWidth;

Rgb24 PaletteColour(const platform::Rgb6& c) {
  return pc::DacColour(c.r, c.g, c.b).Argb() & 0xFFFFFFu;
}

void BrightestScaler::Configure(int width, int height) {
  width_ = width;
  height_ = height;
  const auto spans = [](int target, int source, std::vector<std::uint16_t>& lo,
                        std::vector<std::uint16_t>& hi) {
    lo.resize(target);
    hi.resize(target);
    for (int t = 0; t < target; ++t) {
      const int a = t * source / target;
      const int b = std::max(a + 1, (t + 1) * source / target);
      lo[t] = static_cast<std::uint16_t>(a);
      hi[t] = static_cast<std::uint16_t>(std::min(b, source));
    }
  };
  spans(width, kScreenWidth, x0_, x1_);
  spans(height, kScreenHeight, y0_, y1_);
}

void BrightestScaler::Scale(const platform::FrameBuffer& frame, const platform::Palette& palette,
                            std::vector<Rgb24>& out) const {
  // Per palette entry its colour and a luminance weight (2R + 5G + B on the
  // 6-bit components, close to Rec. 601); the darkest entry wins nothing.
  std::array<Rgb24, 256> colour;
  std::array<std::uint16_t, 256> luma;
  for (int i = 0; i < 256; ++i) {
    colour[i] = PaletteColour(palette[i]);
    luma[i] = static_cast<std::uint16_t>(2 * palette[i].r + 5 * palette[i].g + palette[i].b);
  }
  out.resize(static_cast<std::size_t>(width_) * height_);
  Rgb24* o = out.data();
  for (int ty = 0; ty < height_; ++ty) {
    for (int tx = 0; tx < width_; ++tx) {
      std::uint8_t best = frame[y0_[ty] * kScreenWidth + x0_[tx]];
      int best_luma = luma[best];
      for (int y = y0_[ty]; y < y1_[ty]; ++y) {
        const std::uint8_t* row = frame.data() + y * kScreenWidth;
        for (int x = x0_[tx]; x < x1_[tx]; ++x) {
          if (luma[row[x]] > best_luma) {
            best = row[x];
            best_luma = luma[best];
          }
        }
      }
      *o++ = colour[best];
    }
  }
}

namespace {

int Luma(Rgb24 c) {
  return 2 * static_cast<int>((c >> 16) & 0xFF) + 5 * static_cast<int>((c >> 8) & 0xFF) +
         static_cast<int>(c & 0xFF);
}

int Distance(Rgb24 a, Rgb24 b) {
  const int dr = static_cast<int>((a >> 16) & 0xFF) - static_cast<int>((b >> 16) & 0xFF);
  const int dg = static_cast<int>((a >> 8) & 0xFF) - static_cast<int>((b >> 8) & 0xFF);
  const int db = static_cast<int>(a & 0xFF) - static_cast<int>(b & 0xFF);
  return dr * dr + dg * dg + db * db;
}

// The quadrant character whose set quarters are `mask` (1 upper left, 2
// upper right, 4 lower left, 8 lower right). 0 and 15 are blanks.
constexpr char32_t kQuadrant[16] = {
    U' ',      U'\u2598', U'\u259D', U'\u2580', U'\u2596', U'\u258C', U'\u259E', U'\u259B',
    U'\u2597', U'\u259A', U'\u2590', U'\u259C', U'\u2584', U'\u2599', U'\u259F', U' '};

}  // namespace

// What the text reader found in the last picture, kept while the screen's
// front layer stays the same (it changes only when the show draws).
struct SymbolRenderer::Text {
  GlyphReader reader;
  std::vector<std::uint8_t> front;  // the last front layer: 0 where < 32
  std::vector<ReadGlyph> glyphs;
  std::vector<std::uint8_t> shade;
  bool answer_line = false;  // what the last reading took the screen for
  platform::FrameBuffer masked{};
};

SymbolRenderer::SymbolRenderer(Symbols symbols)
    : symbols_(symbols), text_(std::make_unique<Text>()) {}
SymbolRenderer::~SymbolRenderer() = default;

void SymbolRenderer::Render(const platform::FrameBuffer& frame, const platform::Palette& palette,
                            CellGrid& grid) {
  const int sx = symbols_ == Symbols::kQuadrants ? 2 : 1;
  const int sy = symbols_ == Symbols::kAscii ? 1 : 2;
  const int cols = grid.cols, rows = grid.rows;
  if (scaler_.width() != sx * cols || scaler_.height() != sy * rows) {
    scaler_.Configure(sx * cols, sy * rows);
  }

  // The text, read again only when the front layer changed.
  Text& t = *text_;
  bool changed = t.front.size() != platform::kVisibleBytes;
  t.front.resize(platform::kVisibleBytes);
  for (std::size_t i = 0; i < platform::kVisibleBytes; ++i) {
    const std::uint8_t f = frame[i] >= 32 ? frame[i] : 0;
    if (t.front[i] != f) {
      t.front[i] = f;
      changed = true;
    }
  }
  const bool answer_line = use_ == platform::KeyUse::kAnswer;
  if (t.answer_line != answer_line) {
    t.answer_line = answer_line;
    changed = true;
  }
  if (changed) t.reader.Read(frame, t.glyphs, t.shade, answer_line);
  const platform::FrameBuffer* source = &frame;
  if (!t.glyphs.empty()) {
    for (std::size_t i = 0; i < platform::kVisibleBytes; ++i) {
      t.masked[i] = t.shade[i] ? 0 : frame[i];
    }
    source = &t.masked;
  }
  scaler_.Scale(*source, palette, pixels_);

  const int w = sx * cols;
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < cols; ++x) {
      Rgb24 px[4];
      int n = 0;
      for (int j = 0; j < sy; ++j) {
        for (int i = 0; i < sx; ++i) {
          px[n++] = pixels_[static_cast<std::size_t>(sy * y + j) * w + sx * x + i];
        }
      }
      Rgb24 hi = px[0], lo = px[0];
      for (int k = 1; k < n; ++k) {
        if (Luma(px[k]) > Luma(hi)) hi = px[k];
        if (Luma(px[k]) < Luma(lo)) lo = px[k];
      }
      Cell& cell = grid.at(x, y);
      if (hi == lo || symbols_ == Symbols::kAscii) {
        cell = {U' ', hi, hi};
        continue;
      }
      if (symbols_ == Symbols::kHalfBlocks) {
        cell = {U'\u2580', px[0], px[1]};
        continue;
      }
      int mask = 0;
      for (int k = 0; k < 4; ++k) {
        if (Distance(px[k], hi) < Distance(px[k], lo)) mask |= 1 << k;
      }
      cell = {kQuadrant[mask], hi, lo};
      if (mask == 15) cell = {U' ', hi, hi};
    }
  }

  // The text over the blocks, one line of text to a row of cells: glyphs
  // whose centres lie within 4 rows of each other are one line (a 3 reaches a
  // row lower than the letters beside it). A line is written as text, one
  // cell a character: a blank where the show leaves a word gap (4 or more
  // empty columns between small glyphs; a skipped 7-column slot between
  // typed capitals). Lines of the small set (prompts, menu words) stand
  // centred where the show centres them; typed answers start under their
  // first glyph, so they grow to the right as on the screen.
  std::size_t first = 0;
  std::u32string line;
  while (first < t.glyphs.size()) {
    const int line_y = 2 * t.glyphs[first].y + t.glyphs[first].height;  // twice the centre
    std::size_t end = first;
    int sum = 0;
    while (end < t.glyphs.size() &&
           std::abs(2 * t.glyphs[end].y + t.glyphs[end].height - line_y) <= 8) {
      sum += 2 * t.glyphs[end].y + t.glyphs[end].height;
      ++end;
    }
    const int cy = sum * rows / (2 * platform::kScreenHeight * static_cast<int>(end - first));
    line.clear();
    int left = t.glyphs[first].x, right = left;
    for (std::size_t i = first; i < end; ++i) {
      const ReadGlyph& g = t.glyphs[i];
      if (i > first) {
        const ReadGlyph& p = t.glyphs[i - 1];
        const int blanks = g.capital && p.capital ? (g.origin_x - p.origin_x) / 7 - 1
                                                  : (g.x - (p.x + p.width) >= 4 ? 1 : 0);
        line.append(static_cast<std::size_t>(std::clamp(blanks, 0, 40)), U' ');
      }
      line.push_back(static_cast<unsigned char>(g.ch));
      right = std::max(right, g.x + g.width);
    }
    const int length = std::min(static_cast<int>(line.size()), cols);
    int cx = t.glyphs[first].capital
                 ? left * cols / platform::kScreenWidth
                 : (left + right) * cols / (2 * platform::kScreenWidth) - length / 2;
    cx = std::clamp(cx, 0, cols - length);
    for (int i = 0; i < length && cy >= 0 && cy < rows; ++i) {
      Cell& cell = grid.at(cx + i, cy);
      const Rgb24 back = Luma(cell.bg) <= Luma(cell.fg) || cell.ch == U' ' ? cell.bg : cell.fg;
      const Rgb24 ink = PaletteColour(palette[t.glyphs[first].colour]);
      cell = {line[static_cast<std::size_t>(i)], ink, back};
    }
    first = end;
  }
}

}  // namespace moonform::terminal
