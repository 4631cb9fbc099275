// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Indexed pictures as 8-bit PNG files, for golden pictures that can be looked
// at: the pixels are palette indices, the PLTE holds the palette.

#include <png.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/display.h"

namespace moonform::testing {

struct IndexedImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // row by row
  std::vector<std::array<std::uint8_t, 3>> palette;
};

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
    for (int i = 0; i < colours; ++i) {
      plte[static_cast<std::size_t>(i)] = {
          pc::Expand6To8(palette[i].r), pc::Expand6To8(palette[i].g), pc::Expand6To8(palette[i].b)};
    }
    png_set_PLTE(png, info, plte.data(), colours);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
      png_write_row(png, pixels + static_cast<std::size_t>(y) * width);
    }
    png_write_end(png, nullptr);
    ok = true;
  }
  png_destroy_write_struct(&png, &info);
  return std::fclose(file) == 0 && ok;
}

inline bool ReadIndexedPng(const std::string& path, IndexedImage* image) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  bool ok = false;
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    image->width = static_cast<int>(png_get_image_width(png, info));
    image->height = static_cast<int>(png_get_image_height(png, info));
    png_colorp colours = nullptr;
    int count = 0;
    if (png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE &&
        png_get_bit_depth(png, info) == 8 && png_get_PLTE(png, info, &colours, &count)) {
      for (int i = 0; i < count; ++i) {
        image->palette.push_back({colours[i].red, colours[i].green, colours[i].blue});
      }
      png_bytepp rows = png_get_rows(png, info);
      for (int y = 0; y < image->height; ++y) {
        image->pixels.insert(image->pixels.end(), rows[y], rows[y] + image->width);
      }
      ok = true;
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return ok;
}

}  // namespace moonform::testing
