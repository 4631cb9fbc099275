#include "terminal/picture.h"

#include <algorithm>
#include <array>

namespace moonform::frontends {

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

void HalfBlockRenderer::Render(const platform::FrameBuffer& frame, const platform::Palette& palette,
                               const PictureRect& rect, CellGrid& grid) {
  if (scaler_.width() != rect.cols || scaler_.height() != 2 * rect.rows) {
    scaler_.Configure(rect.cols, 2 * rect.rows);
  }
  scaler_.Scale(frame, palette, pixels_);
  for (int y = 0; y < rect.rows; ++y) {
    const Rgb24* upper = pixels_.data() + static_cast<std::size_t>(2 * y) * rect.cols;
    const Rgb24* lower = upper + rect.cols;
    for (int x = 0; x < rect.cols; ++x) {
      Cell& cell = grid.at(rect.x + x, rect.y + y);
      if (upper[x] == lower[x]) {
        cell = {U' ', upper[x], lower[x]};
      } else {
        cell = {U'\u2580', upper[x], lower[x]};
      }
    }
  }
}

}  // namespace moonform::frontends
