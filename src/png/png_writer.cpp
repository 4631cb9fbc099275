#include "png/png_writer.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace moonform::frontends {
namespace {

struct PngFile {
  std::FILE* file = nullptr;
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngFile() {
    if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
    if (file) std::fclose(file);
  }
};

void OnPngError(png_structp png, png_const_charp message) {
  auto* error = static_cast<std::string*>(png_get_error_ptr(png));
  if (error) *error = message;
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// Writes rows with the given colour type; `set_up` adds the palette, if any.
template <typename SetUp>
bool Write(const std::string& path, int width, int height, int colour_type,
           const std::vector<png_bytep>& rows, std::string* error, SetUp set_up) {
  std::string reason;
  PngFile out;
  out.file = std::fopen(path.c_str(), "wb");
  if (!out.file) {
    if (error) *error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  out.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &reason, OnPngError, OnPngWarning);
  if (!out.png) {
    if (error) *error = "cannot write " + path + ": out of memory";
    return false;
  }
  out.info = png_create_info_struct(out.png);
  if (!out.info || setjmp(png_jmpbuf(out.png))) {
    if (error) *error = "cannot write " + path + ": " + reason;
    return false;
  }
  png_init_io(out.png, out.file);
  png_set_IHDR(out.png, out.info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
               8, colour_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  set_up(out.png, out.info);
  png_write_info(out.png, out.info);
  png_write_image(out.png, const_cast<png_bytepp>(rows.data()));
  png_write_end(out.png, nullptr);
  if (std::fflush(out.file) != 0 || std::ferror(out.file)) {
    if (error) *error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace

bool WriteScreenPng(const std::string& path, const platform::FrameBuffer& frame,
                    const platform::Palette& palette, std::string* error) {
  std::vector<png_bytep> rows(platform::kScreenHeight);
  for (int y = 0; y < platform::kScreenHeight; ++y) {
    rows[y] = const_cast<png_bytep>(frame.data() + y * platform::kScreenWidth);
  }
  const std::array<pc::Rgb8, 256> colours = platform::PaletteColours(palette);
  png_color plte[256];
  for (int i = 0; i < 256; ++i) plte[i] = {colours[i].r, colours[i].g, colours[i].b};
  return Write(path, platform::kScreenWidth, platform::kScreenHeight, PNG_COLOR_TYPE_PALETTE, rows,
               error, [&](png_structp png, png_infop info) { png_set_PLTE(png, info, plte, 256); });
}

bool WriteRgbPng(const std::string& path, const std::uint8_t* rgb, int width, int height,
                 std::string* error) {
  std::vector<png_bytep> rows(static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) rows[y] = const_cast<png_bytep>(rgb + y * width * 3);
  return Write(path, width, height, PNG_COLOR_TYPE_RGB, rows, error, [](png_structp, png_infop) {});
}

}  // namespace moonform::frontends
