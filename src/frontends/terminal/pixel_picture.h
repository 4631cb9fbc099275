// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <memory>
#include <string>

#include "platform/display.h"

namespace moonform::terminal {

// Where a pixel picture goes: its top-left cell (0-based), its size in cells
// and, for protocols that need it, in pixels.
struct PixelPlace {
  int col = 0;
  int row = 0;
  int cols = 0;
  int rows = 0;
  int width_px = 0;
  int height_px = 0;
};

// Encodes the whole screen as one picture in a terminal graphics protocol.
// `Encode` appends the bytes that draw it at `place` (cursor move included)
// to `out`; the terminal replaces the picture before it.
class PixelEncoder {
 public:
  virtual ~PixelEncoder() = default;
  virtual void Encode(const platform::FrameBuffer& frame, const platform::Palette& palette,
                      const PixelPlace& place, std::string& out) = 0;
};

// The kitty graphics protocol: the real 320 x 200 screen as an indexed PNG
// (libpng, about 5 to 15 KB), which the terminal scales to the place's cells.
// Always image 1 in placement 1, so each picture replaces the one before.
std::unique_ptr<PixelEncoder> MakeKittyEncoder();

// Sixel (DEC VT340 and xterm): the screen at the place's pixel size, from its
// palette indices (`SixelEncoder`).
std::unique_ptr<PixelEncoder> MakeSixelEncoder();

}  // namespace moonform::terminal
