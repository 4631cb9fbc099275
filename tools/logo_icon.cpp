// SPDX-License-Identifier: GPL-2.0-or-later
// Build tool: composes the program's square desktop icon from the logo artwork
// (a PGM of palette indices, 0 the background, entry i of the show's palette
// gray level i / 4) and writes it as an 8-bit RGBA PNG.
//
//   logo_icon INPUT.pgm SIZE OUTPUT.png
//
// The picture is the one the window shows as its icon (`icon::Compose`).
#include <png.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "icon/icon.h"
#include "pgm_image.h"

namespace {

const std::string kTool = "logo_icon";

void WritePng(const std::string& path, int size, const std::vector<std::uint8_t>& rgba) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) pgm::Fail(kTool, "cannot write " + path);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    pgm::Fail(kTool, "cannot encode " + path);
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(size), static_cast<png_uint_32>(size), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 9);
  png_write_info(png, info);
  const std::size_t row_bytes = static_cast<std::size_t>(size) * 4;
  for (std::size_t y = 0; y < static_cast<std::size_t>(size); ++y) {
    png_write_row(png, rgba.data() + y * row_bytes);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  if (std::fclose(f) != 0) pgm::Fail(kTool, "cannot write " + path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) pgm::Fail(kTool, "usage: logo_icon INPUT.pgm SIZE OUTPUT.png");
  const pgm::Image logo = pgm::Read(kTool, argv[1]);
  if (logo.width <= 0 || logo.height <= 0) pgm::Fail(kTool, "the logo is empty");
  const int size = std::atoi(argv[2]);
  if (size < moonform::icon::kMinSize || size > moonform::icon::kMaxSize)
    pgm::Fail(kTool, "SIZE must be 16 to 4096");
  const std::vector<std::uint8_t> out = moonform::icon::Compose(
      {static_cast<int>(logo.width), static_cast<int>(logo.height), logo.pixels}, size);
  if (out.empty()) pgm::Fail(kTool, "the logo's size does not fit its pixels");
  WritePng(argv[3], size, out);
  return 0;
}
