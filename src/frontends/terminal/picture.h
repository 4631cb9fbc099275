#pragma once

#include <cstdint>
#include <vector>

#include "platform/display.h"
#include "terminal/cell_grid.h"

namespace moonform::frontends {

// The colour a palette entry shows as, 8 bits a component.
Rgb24 PaletteColour(const platform::Rgb6& c);

// Scales the visible 320 x 200 screen to `width` x `height` pixels. Each target
// pixel takes, of the screen pixels it covers, the one with the greatest
// luminance; it never averages them. A star is one bright pixel on black, so
// it survives any scale-down (an average over a 2 x 2 block would leave a
// quarter of its brightness), and thin strokes of text stay solid. Scaling up
// repeats pixels.
class BrightestScaler {
 public:
  // Sets the target size; the per-row and per-column source spans are worked
  // out here, once per size.
  void Configure(int width, int height);
  int width() const { return width_; }
  int height() const { return height_; }

  // Fills `out` (width x height colours, row by row) from the screen.
  void Scale(const platform::FrameBuffer& frame, const platform::Palette& palette,
             std::vector<Rgb24>& out) const;

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint16_t> x0_, x1_, y0_, y1_;  // source spans [x0, x1) and [y0, y1)
};

// Draws the screen into the picture's cells of a grid. The cells outside the
// picture are left as they are.
class PictureRenderer {
 public:
  virtual ~PictureRenderer() = default;
  virtual void Render(const platform::FrameBuffer& frame, const platform::Palette& palette,
                      const PictureRect& rect, CellGrid& grid) = 0;
};

// Two picture pixels a cell: the upper half block U+2580 in the upper pixel's
// colour over the lower pixel's colour, or a blank when both are the same.
class HalfBlockRenderer final : public PictureRenderer {
 public:
  void Render(const platform::FrameBuffer& frame, const platform::Palette& palette,
              const PictureRect& rect, CellGrid& grid) override;

 private:
  BrightestScaler scaler_;
  std::vector<Rgb24> pixels_;
};

}  // namespace moonform::frontends
