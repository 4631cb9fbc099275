// SPDX-License-Identifier: GPL-2.0-or-later
#include "terminal/picture.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <string>

#include "pc/cp437.h"

namespace moonform::terminal {

using platform::kScreenHeight;
using platform::kScreenWidth;

Rgb24 PaletteColour(const platform::Rgb6& c) {
  return pc::DacColour(c.r, c.g, c.b).Argb() & 0xFFFFFFu;
}

void BrightestScaler::Configure(int width, int height) {
  width_ = width;
  height_ = height;
  const auto spans = [](std::size_t target, std::size_t source, std::vector<std::uint16_t>& lo,
                        std::vector<std::uint16_t>& hi) {
    lo.resize(target);
    hi.resize(target);
    for (std::size_t t = 0; t < target; ++t) {
      const std::size_t a = t * source / target;
      const std::size_t b = std::max(a + 1, (t + 1) * source / target);
      lo[t] = static_cast<std::uint16_t>(a);
      hi[t] = static_cast<std::uint16_t>(std::min(b, source));
    }
  };
  spans(static_cast<std::size_t>(width), kScreenWidth, x0_, x1_);
  spans(static_cast<std::size_t>(height), kScreenHeight, y0_, y1_);
}

void BrightestScaler::Scale(const platform::FrameBuffer& frame, const platform::Palette& palette,
                            std::vector<Rgb24>& out) const {
  // Per palette entry its colour and a luminance weight (2R + 5G + B on the
  // 6-bit components, close to Rec. 601); the darkest entry wins nothing.
  std::array<Rgb24, 256> colour;
  std::array<std::uint16_t, 256> luma;
  for (std::size_t i = 0; i < palette.size(); ++i) {
    colour[i] = PaletteColour(palette[i]);
    luma[i] = static_cast<std::uint16_t>(2 * palette[i].r + 5 * palette[i].g + palette[i].b);
  }
  // The spans are as many as the picture's rows and columns.
  out.resize(x0_.size() * y0_.size());
  Rgb24* o = out.data();
  for (std::size_t ty = 0; ty < y0_.size(); ++ty) {
    for (std::size_t tx = 0; tx < x0_.size(); ++tx) {
      std::uint8_t best = frame[std::size_t{y0_[ty]} * kScreenWidth + x0_[tx]];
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

SymbolRenderer::SymbolRenderer(Symbols symbols) : symbols_(symbols) {}

namespace {

// A character of the show's text as a cell shows it: the control
// characters as blanks (nothing typed may steer the terminal), the rest of
// code page 437 as Unicode; the capital set draws a..z as capitals.
char32_t CellCharacter(std::uint8_t ch, bool capitals) {
  if (ch < 32 || ch == 127) return U' ';
  if (capitals && ch >= 'a' && ch <= 'z') return static_cast<char32_t>(ch - 'a' + 'A');
  return pc::Cp437ToUnicode(ch);
}

bool HasBox(const platform::ShownText& text) {
  return text.right > text.left && text.bottom > text.top;
}

}  // namespace

void SymbolRenderer::Render(const platform::FrameBuffer& frame, const platform::Palette& palette,
                            const std::vector<platform::ShownText>& texts, CellGrid& grid) {
  const int sx = symbols_ == Symbols::kQuadrants ? 2 : 1;
  const int sy = symbols_ == Symbols::kAscii ? 1 : 2;
  const int cols = grid.cols, rows = grid.rows;
  if (scaler_.width() != sx * cols || scaler_.height() != sy * rows) {
    scaler_.Configure(sx * cols, sy * rows);
  }

  // The show's texts are written as characters below: their pixels (the
  // glyphs and their emboss, all of the front layer in their boxes) are
  // left out of the blocks.
  const platform::FrameBuffer* source = &frame;
  bool masked = false;
  for (const platform::ShownText& text : texts) {
    if (!HasBox(text)) continue;
    if (!masked) {
      masked_ = frame;
      masked = true;
    }
    const int x0 = std::clamp<int>(text.left, 0, kScreenWidth);
    const int x1 = std::clamp<int>(text.right, 0, kScreenWidth);
    const int y0 = std::clamp<int>(text.top, 0, kScreenHeight);
    const int y1 = std::clamp<int>(text.bottom, 0, kScreenHeight);
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        std::uint8_t& px = masked_[static_cast<std::size_t>(y * kScreenWidth + x)];
        if (px >= kFrontLayer) px = 0;
      }
    }
  }
  if (masked) source = &masked_;
  scaler_.Scale(*source, palette, pixels_);

  const int w = sx * cols;
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < cols; ++x) {
      Rgb24 px[4];
      int n = 0;
      for (int j = 0; j < sy; ++j) {
        for (int i = 0; i < sx; ++i) {
          px[n++] = pixels_[static_cast<std::size_t>((sy * y + j) * w + sx * x + i)];
        }
      }
      Cell& cell = grid.at(x, y);
      // Most cells are of one colour (the sky): a space in it.
      bool flat = true;
      for (int k = 1; k < n; ++k) flat = flat && px[k] == px[0];
      if (flat) {
        cell = {U' ', px[0], px[0]};
        continue;
      }
      Rgb24 hi = px[0], lo = px[0];
      for (int k = 1; k < n; ++k) {
        if (Luma(px[k]) > Luma(hi)) hi = px[k];
        if (Luma(px[k]) < Luma(lo)) lo = px[k];
      }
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

  // The texts over the blocks, each on the row of cells its box's middle
  // falls in: the small set's (prompts, menu words) centred where the show
  // centres them, the typed answers from under their first cell, so they
  // grow to the right as on the screen; in the text's colour on the cell's
  // darker colour.
  std::u32string line;
  for (const platform::ShownText& text : texts) {
    if (!HasBox(text)) continue;
    const int cy = (text.top + text.bottom) * rows / (2 * kScreenHeight);
    if (cy < 0 || cy >= rows) continue;
    line.clear();
    for (char ch : text.text)
      line.push_back(CellCharacter(static_cast<std::uint8_t>(ch), text.capitals));
    const int length = std::min(static_cast<int>(line.size()), cols);
    int cx = text.capitals ? text.left * cols / kScreenWidth
                           : (text.left + text.right) * cols / (2 * kScreenWidth) - length / 2;
    cx = std::clamp(cx, 0, cols - length);
    const Rgb24 ink = PaletteColour(palette[text.colour]);
    for (int i = 0; i < length; ++i) {
      Cell& cell = grid.at(cx + i, cy);
      const Rgb24 back = Luma(cell.bg) <= Luma(cell.fg) || cell.ch == U' ' ? cell.bg : cell.fg;
      cell = {line[static_cast<std::size_t>(i)], ink, back};
    }
  }
}

}  // namespace moonform::terminal
