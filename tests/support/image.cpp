// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/image.h"

#include <png.h>

#include <cstdio>
#include <fstream>

namespace moonform::testing {
namespace {

// An 8-bit indexed PNG's indices and palette, added to `image` (which holds
// its colours already); libpng's errors come back through setjmp.
bool ReadIndices(const std::string& path, Image& image) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  // Set only after the last read call, so a jump out of libpng finds it still false.
  bool ok = false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // A libpng error returns here a second time with a non-zero value, which skips the block and
  // goes on to the cleanup below.
  if (png && info && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, f);
    png_read_info(png, info);
    if (png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE &&
        png_get_bit_depth(png, info) == 8) {
      png_colorp plte = nullptr;
      int entries = 0;
      png_get_PLTE(png, info, &plte, &entries);
      for (int i = 0; i < entries; ++i) {
        image.palette.push_back({plte[i].red, plte[i].green, plte[i].blue});
      }
      image.pixels.resize(static_cast<std::size_t>(image.width) *
                          static_cast<std::size_t>(image.height));
      // libpng wants one pointer per row; these point into `image.pixels`, which must not be
      // resized until the read is done.
      std::vector<png_bytep> rows(static_cast<std::size_t>(image.height));
      for (int y = 0; y < image.height; ++y) {
        rows[static_cast<std::size_t>(y)] =
            image.pixels.data() +
            static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width);
      }
      png_read_image(png, rows.data());
      ok = true;
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  // Drops a partial read, so non-empty `pixels` means a complete one; `ReadIndexedPng` relies on
  // that.
  if (!ok) {
    image.pixels.clear();
    image.palette.clear();
  }
  return ok;
}

}  // namespace

Image ReadPng(const std::string& path) {
  Image image;
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return image;
  png.format = PNG_FORMAT_RGBA;
  // The size follows from the format set above: four bytes a pixel.
  std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, rgba.data(), 0, nullptr)) return image;
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  const std::size_t count =
      static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
  image.rgb.resize(count * 3);
  image.alpha.resize(count);
  // Pixel 2, for example, takes its colour from bytes 8 to 10 of `rgba` into bytes 6 to 8 of
  // `rgb`, and its opacity from byte 11.
  for (std::size_t i = 0; i < count; ++i) {
    for (std::size_t c = 0; c < 3; ++c) image.rgb[i * 3 + c] = rgba[i * 4 + c];
    image.alpha[i] = rgba[i * 4 + 3];
  }
  image.ok = true;
  // The file is opened a second time because the RGBA read loses the indices. The result is
  // ignored: a picture that isn't indexed is still `ok`, with `pixels` left empty.
  ReadIndices(path, image);
  return image;
}

Image ReadIndexedPng(const std::string& path) {
  Image image = ReadPng(path);
  if (image.pixels.empty()) return Image{};
  return image;
}

Image ReadPpm(const std::string& path) {
  Image image;
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int max = 0;
  if (!(in >> magic >> image.width >> image.height >> max) || magic != "P6" || max != 255 ||
      image.width <= 0 || image.height <= 0) {
    // A fresh image, so that no half-read width or height gets out.
    return Image{};
  }
  // Exactly one whitespace byte ends the header. Skipping more could swallow pixels whose value
  // happens to be a blank or a newline.
  in.get();
  const std::size_t count =
      static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
  image.rgb.resize(count * 3);
  in.read(reinterpret_cast<char*>(image.rgb.data()),
          static_cast<std::streamsize>(image.rgb.size()));
  // A file cut short is refused; bytes beyond the picture are left unread.
  if (static_cast<std::size_t>(in.gcount()) != image.rgb.size()) return Image{};
  image.alpha.assign(count, 255);
  image.ok = true;
  return image;
}

}  // namespace moonform::testing
