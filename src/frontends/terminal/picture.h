// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <vector>

#include "pc/dac.h"
#include "platform/display.h"
#include "platform/show_observer.h"
#include "terminal/cell_grid.h"

namespace moonform::terminal {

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

// Draws the screen into a grid of cells that is the picture, sized by the
// caller.
class PictureRenderer {
 public:
  virtual ~PictureRenderer() = default;
  // `texts` are the show's texts in the picture now (the display's
  // channel's `texts()`).
  virtual void Render(const platform::FrameBuffer& frame, const platform::Palette& palette,
                      const std::vector<platform::ShownText>& texts, CellGrid& grid) = 0;
};

// Which characters a symbol picture may use.
enum class Symbols {
  kQuadrants,   // the quadrant blocks U+2596..U+259F and half blocks: 2 x 2 pixels a cell
  kHalfBlocks,  // the upper half block U+2580 alone: 1 x 2 pixels a cell
  kAscii,       // blanks and ASCII letters: 1 pixel a cell
};

// The picture in character cells. Every cell shows two colours of its 2 x 2
// (or 1 x 2, or 1) picture pixels: the brightest and the darkest, each pixel
// going to the nearer of the two, so a star (one bright pixel) always shows.
// Picture pixels come from the screen by `BrightestScaler`.
//
// The show's text (prompts, menu words, typed answers) can't survive this: its
// strokes stand one pixel apart, and even 160 cells show the 320 columns at
// 1.2 pixels a subpixel (80 x 24 at 2.5). So the texts the show tells of
// (`platform::ShownText`) are written as characters, a text to a row of
// cells, in its colour on the cell's darker colour; the pixels of their
// boxes' front layer (the glyphs and their emboss) are left out of the
// blocks. The prompts and menu words read as the form writes them, the
// answers as typed, in capitals as the capital set draws them.
class SymbolRenderer final : public PictureRenderer {
 public:
  // The palette entries from which on a pixel belongs to the front layer
  // (the logo, the menu, the texts); the stars lie below it.
  static constexpr std::uint8_t kFrontLayer = pc::kGrayRampFirst;

  explicit SymbolRenderer(Symbols symbols);
  void Render(const platform::FrameBuffer& frame, const platform::Palette& palette,
              const std::vector<platform::ShownText>& texts, CellGrid& grid) override;

 private:
  Symbols symbols_;
  BrightestScaler scaler_;
  std::vector<Rgb24> pixels_;
  platform::FrameBuffer masked_{};
};

}  // namespace moonform::terminal
