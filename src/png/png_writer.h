// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/display.h"

namespace moonform::png {

// The visible 320 x 200 screen as the bytes of an 8-bit indexed PNG whose
// PLTE holds all 256 palette entries, each 6-bit component c stored as
// (c << 2) | (c >> 4). Encoded in memory, so that whoever saves it can write
// the file whole (`WriteFileWhole` in the POSIX services) or not at all.
// Empty, with the encoder's reason in `reason`, when encoding fails.
// `compression` trades time for size.
struct PngCompression {
  // zlib's level: 1 (fastest) to 9 (smallest); zlib's default, 6, unless
  // given.
  int level = 6;
  // Look for runs of one byte only (zlib's Z_RLE strategy), not for repeated
  // strings: faster, and on the show's pictures, mostly runs of the sky's 0,
  // no larger.
  bool runs_only = false;
};
std::vector<std::uint8_t> EncodeScreenPng(const platform::FrameBuffer& frame,
                                          const platform::Palette& palette, std::string* reason,
                                          PngCompression compression = {});

// An RGB picture (3 bytes a pixel, row by row) as the bytes of a PNG, in the
// same way.
std::vector<std::uint8_t> EncodeRgbPng(const std::uint8_t* rgb, int width, int height,
                                       std::string* reason);

}  // namespace moonform::png
