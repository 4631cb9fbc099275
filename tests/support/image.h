// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// The tests' one picture type: a picture read back from a file the program
// or a real tool wrote (a shot, a frame, a window's capture, a decoded sixel,
// an icon), with its colours and, when it is an indexed PNG, its palette
// indices.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace moonform::testing {

using Rgb = std::array<std::uint8_t, 3>;

struct Image {
  int width = 0;
  int height = 0;
  // Every pixel's colour, 3 bytes a pixel, row by row.
  std::vector<std::uint8_t> rgb;
  // Every pixel's opacity, a byte a pixel (255 where the file has none).
  std::vector<std::uint8_t> alpha;
  // An 8-bit indexed PNG's palette indices (a byte a pixel) and its palette;
  // empty for any other picture.
  std::vector<std::uint8_t> pixels;
  std::vector<Rgb> palette;
  bool ok = false;

  // The colour of pixel (x, y), which must lie inside the picture.
  const std::uint8_t* At(int x, int y) const {
    return &rgb[static_cast<std::size_t>(y * width + x) * 3];
  }
};

// Any PNG; `ok` is false when it can't be read.
Image ReadPng(const std::string& path);

// An 8-bit indexed PNG; `ok` is false for any other picture.
Image ReadIndexedPng(const std::string& path);

// A binary PPM (P6, maximum 255) as ImageMagick's `import` writes a window
// capture.
Image ReadPpm(const std::string& path);

}  // namespace moonform::testing
