// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/display.h"

namespace moonform::terminal {

// The screen as one sixel picture (DEC VT340, xterm), made straight from the
// palette indices: no quantizing, no dithering.
//
// - Scaled by whole pixels: each picture pixel is the screen pixel under its
//   middle, so every pixel of the picture is a pixel of the screen.
// - One colour register for each colour the picture shows. Sixel gives a
//   colour in whole per cents, so palette entries that come out equal share
//   one register (the 6-bit DAC's 64 steps stay 64 distinct per cents).
// - The most frequent colour (the black sky) is register 0 and the picture's
//   background: it is never drawn, the raster attributes declare the
//   picture's size and the terminal fills it with register 0 (`P2 = 0`). A
//   transparent background (`P2 = 1`) would leave the stars of the picture
//   before shining through, as xterm composes pictures drawn over each other.
// - Every other colour is drawn band by band (six rows), only where it
//   occurs, with run lengths.
//
// Made once and reused: its work buffers are kept between pictures.
class SixelEncoder {
 public:
  // Appends the device control string that draws `frame` at `width` x
  // `height` pixels (both at least 1) to `out`.
  void Encode(const platform::FrameBuffer& frame, const platform::Palette& palette, int width,
              int height, std::string& out);

 private:
  void Configure(int width, int height);

  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint16_t> source_row_;  // the screen row of each picture row
  // The picture columns [column_start_[sx], column_start_[sx + 1]) show
  // screen column sx (an empty range when a smaller picture skips it).
  std::array<std::uint16_t, platform::kScreenWidth + 1> column_start_{};
  // A band's drawing, one list a register: (screen column, its six bits).
  std::array<std::vector<std::uint32_t>, 256> strokes_;
};

// The whole per cent sixel gives a 6-bit DAC component, and back to 8 bits as
// a terminal shows it.
inline int SixelPercent(std::uint8_t dac6) {
  return (dac6 * 100 + 31) / 63;
}
inline int SixelPercentTo8(int percent) {
  return (percent * 255 + 50) / 100;
}

}  // namespace moonform::terminal
