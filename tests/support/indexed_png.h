// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Indexed pictures written as 8-bit PNG files, for golden pictures that can be
// looked at: the pixels are palette indices, the PLTE holds the palette. They
// are read back with `ReadIndexedPng` (image.h).

#include <png.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/display.h"

namespace moonform::testing {

// Writes `pixels` with the first `colours` entries of `palette`, each 6-bit
// component shown as 8 bits.
inline bool WriteIndexedPng(const std::string& path, const std::uint8_t* pixels, int width,
                            int height, const platform::Palette& palette, int colours) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  bool ok = false;
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> plte(static_cast<std::size_t>(colours));
    for (std::size_t i = 0; i < plte.size(); ++i) {
      plte[i] = {pc::Expand6To8(palette[i].r), pc::Expand6To8(palette[i].g),
                 pc::Expand6To8(palette[i].b)};
    }
    png_set_PLTE(png, info, plte.data(), colours);
    png_write_info(png, info);
    const auto row_bytes = static_cast<std::size_t>(width);
    for (int y = 0; y < height; ++y) {
      png_write_row(png, pixels + static_cast<std::size_t>(y) * row_bytes);
    }
    png_write_end(png, nullptr);
    ok = true;
  }
  png_destroy_write_struct(&png, &info);
  return std::fclose(file) == 0 && ok;
}

}  // namespace moonform::testing
