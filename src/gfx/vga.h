// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>

#include "platform/display.h"
#include "platform/text_console.h"

namespace moonform {

// The mode-13h screen primitives. Everything the show draws goes through these
// operations. None of them clips or checks a range: a pixel is the byte at
// offset (320 * y + x) modulo 65,536 of the frame buffer, computed in 16 bits,
// so x = -1 is the last pixel of the row above and rows past 199 fall into
// the hidden tail of the window and then wrap to the top.
class Vga {
 public:
  explicit Vga(platform::Display& display) : display_(display) {}

  // The frame-buffer offset of pixel (x, y).
  static constexpr std::uint16_t Offset(std::int16_t x, std::int16_t y) {
    return static_cast<std::uint16_t>(platform::kScreenWidth * y + x);
  }

  void PutPixel(std::int16_t x, std::int16_t y, std::uint8_t colour) {
    display_.frame()[Offset(x, y)] = colour;
  }
  std::uint8_t GetPixel(std::int16_t x, std::int16_t y) const {
    return display_.frame()[Offset(x, y)];
  }

  // Plots the pixels of the line from (x1, y1) to (x2, y2), both ends
  // included. The line is walked with y rising; the stepped points lag behind
  // the ideal line, so a 45-degree line leaves a gap before its end point. The
  // font's glyphs are drawn for exactly these pixels.
  void Line(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2,
            std::uint8_t colour);

  // Fills columns x1 to x2 - 1 of every row y1 to y2; each row is one run of
  // x2 - x1 bytes, so a run past column 319 goes on in the next row.
  void Bar(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, std::uint8_t colour);

  void SetRGB(std::uint8_t index, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    display_.palette()[index] = {r, g, b};
  }
  platform::Rgb6 GetRGB(std::uint8_t index) const { return display_.palette()[index]; }

  // Returns at the start of the next frame: one pass per displayed frame.
  void WaitRetrace() { display_.WaitFrame(); }

  // Darkens entries first to last (each taken modulo 256) by one step: every
  // component that is not 0 goes down by one.
  void FadeStep(std::int16_t first, std::int16_t last);

  // Graphics on: the window is cleared and the default palette loaded.
  void SetMode13h() { display_.SetMode13h(); }
  // Graphics off and the text console back as it was found.
  void RestoreTextMode(platform::TextConsole& console) {
    display_.LeaveGraphics();
    console.RestoreTextMode();
  }

  platform::Display& display() { return display_; }

 private:
  platform::Display& display_;
};

}  // namespace moonform
