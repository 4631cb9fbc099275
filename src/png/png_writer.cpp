// SPDX-License-Identifier: GPL-2.0-or-later
#include "png/png_writer.h"

#include <png.h>

#include <array>
#include <cstddef>
#include <vector>

namespace moonform::png {
namespace {

// Builds PNG files in memory with libpng. Both entry points make a table of pointers into the
// caller's pixels and pass it to one shared routine, which sets up error return, output, header,
// palette and compression before it writes the image. Output arrives through a callback that
// appends to a vector. An error jumps back into that routine, which returns false, and the entry
// point then hands back an empty vector.
struct PngWriter {
  png_structp png = nullptr;
  png_infop info = nullptr;
  // Frees the libpng structures on each way out of `Encode`, including the return after an error
  // jump; `info` is still null if its creation failed.
  ~PngWriter() {
    if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
  }
};

void OnPngError(png_structp png, png_const_charp message) {
  auto* error = static_cast<std::string*>(png_get_error_ptr(png));
  if (error) *error = message;
  // libpng requires an error handler not to return, so the message is stored first and control
  // then goes to the `setjmp` in `Encode`.
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

void AppendBytes(png_structp png, png_bytep data, png_size_t size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + size);
}

void NoFlush(png_structp) {}

// Encodes rows with the given colour type into `encoded`; `set_up` adds the
// palette, if any. On failure `reason` says why.
template <typename SetUp>
bool Encode(int width, int height, int colour_type, const std::vector<png_bytep>& rows,
            std::vector<std::uint8_t>* encoded, std::string* reason, SetUp set_up,
            PngCompression compression = {}) {
  encoded->clear();
  PngWriter out;
  out.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, reason, OnPngError, OnPngWarning);
  if (!out.png) {
    *reason = "out of memory";
    return false;
  }
  out.info = png_create_info_struct(out.png);
  // An error in a libpng call below lands here again with `setjmp` returning non-zero, so this
  // must come before those calls.
  if (!out.info || setjmp(png_jmpbuf(out.png))) {
    if (!out.info) *reason = "out of memory";
    return false;
  }
  png_set_write_fn(out.png, encoded, AppendBytes, NoFlush);
  png_set_IHDR(out.png, out.info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
               8, colour_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // The palette has to be set before `png_write_info`, which writes it ahead of the pixels.
  set_up(out.png, out.info);
  png_set_compression_level(out.png, compression.level);
  // zlib's Z_RLE: matches only of the byte before, runs.
  if (compression.runs_only) png_set_compression_strategy(out.png, 3);
  png_write_info(out.png, out.info);
  // No row count is passed: libpng reads `height` pointers, so `rows` must hold at least that
  // many.
  png_write_image(out.png, const_cast<png_bytepp>(rows.data()));
  png_write_end(out.png, nullptr);
  return true;
}

}  // namespace

std::vector<std::uint8_t> EncodeScreenPng(const platform::FrameBuffer& frame,
                                          const platform::Palette& palette, std::string* reason,
                                          PngCompression compression) {
  std::vector<png_bytep> rows(platform::kScreenHeight);
  for (std::size_t y = 0; y < rows.size(); ++y) {
    // Points into the frame without copying it; the cast only satisfies libpng's non-const row
    // type.
    rows[y] = const_cast<png_bytep>(frame.data() + y * platform::kScreenWidth);
  }
  const std::array<pc::Rgb8, 256> colours = platform::PaletteColours(palette);
  png_color plte[256];
  for (std::size_t i = 0; i < colours.size(); ++i)
    plte[i] = {colours[i].r, colours[i].g, colours[i].b};
  std::vector<std::uint8_t> encoded;
  // A failure can come after some bytes were appended, so they are cleared and an empty result
  // means failure.
  if (!Encode(
          platform::kScreenWidth, platform::kScreenHeight, PNG_COLOR_TYPE_PALETTE, rows, &encoded,
          reason, [&](png_structp png, png_infop info) { png_set_PLTE(png, info, plte, 256); },
          compression))
    encoded.clear();
  return encoded;
}

std::vector<std::uint8_t> EncodeRgbPng(const std::uint8_t* rgb, int width, int height,
                                       std::string* reason) {
  std::vector<png_bytep> rows(static_cast<std::size_t>(height));
  // Rows are packed without padding: a width of 5 gives 15 bytes, and row 2 starts at byte 30.
  const std::size_t row_bytes = static_cast<std::size_t>(width) * 3;
  for (std::size_t y = 0; y < rows.size(); ++y)
    rows[y] = const_cast<png_bytep>(rgb + y * row_bytes);
  std::vector<std::uint8_t> encoded;
  if (!Encode(width, height, PNG_COLOR_TYPE_RGB, rows, &encoded, reason,
              [](png_structp, png_infop) {}))
    encoded.clear();
  return encoded;
}

}  // namespace moonform::png
