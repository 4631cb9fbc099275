// SPDX-License-Identifier: GPL-2.0-or-later
#include "gfx/vga.h"

#include <cstdlib>
#include <utility>

namespace moonform {

// Draws lines and bars into the display's frame buffer and dims its palette in place, keeping no
// state between calls.
void Vga::Line(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2,
               std::uint8_t colour) {
  if (y2 < y1) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  const int dx = x2 - x1;
  const int dy = y2 - y1;
  const int adx = std::abs(dx);
  const int sx = dx >= 0 ? 1 : -1;
  const bool shallow = adx >= dy;
  const int major = shallow ? adx : dy;
  const int minor = shallow ? dy : adx;

  PutPixel(x1, y1, colour);
  int x = x1;
  int y = y1;
  int err = 0;
  // The end point is plotted apart, so major - 1 steps remain. From (1, 1) to (7, 7) err is 0 at
  // first, giving a sideways step to (2, 1); four diagonal steps reach (6, 5), and (6, 6) stays
  // empty.
  for (int i = 0; i < major - 1; ++i) {
    if (err > 0) {
      x += sx;
      y += 1;
      err += minor - major;
    } else {
      if (shallow) {
        x += sx;
      } else {
        y += 1;
      }
      err += minor;
    }
    PutPixel(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), colour);
  }
  PutPixel(x2, y2, colour);
}

void Vga::Bar(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2,
              std::uint8_t colour) {
  auto& frame = display_.frame();
  const std::uint16_t width = static_cast<std::uint16_t>(x2 - x1);
  for (int y = y1; y <= y2; ++y) {
    // The offset is 16 bits wide, so a run passing 65,535 goes on at 0.
    std::uint16_t offset = Offset(x1, static_cast<std::int16_t>(y));
    for (std::uint16_t i = 0; i < width; ++i) frame[offset++] = colour;
  }
}

void Vga::FadeStep(std::int16_t first, std::int16_t last) {
  auto dim = [](std::uint8_t c) { return static_cast<std::uint8_t>(c > 0 ? c - 1 : 0); };
  // An int counter lets the loop end even when last is 32,767.
  for (int i = first; i <= last; ++i) {
    const auto index = static_cast<std::uint8_t>(i & 0xFF);
    const platform::Rgb6 c = GetRGB(index);
    SetRGB(index, dim(c.r), dim(c.g), dim(c.b));
  }
}

}  // namespace moonform
