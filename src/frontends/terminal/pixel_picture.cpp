// SPDX-License-Identifier: GPL-2.0-or-later
#include "terminal/pixel_picture.h"

#include <png.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "pc/dac.h"
#include "terminal/sixel_encoder.h"

namespace moonform::terminal {
namespace {

// Turns one indexed screen into terminal bytes by either of two encoders, both appending to the
// caller's string after a cursor move. The kitty path first builds a whole PNG in memory through
// libpng callbacks, then cuts it into base64 chunks inside escape sequences. The sixel path passes
// the frame on to a `SixelEncoder` it keeps between calls. Each path checks for its failure case
// before the cursor move, so a picture that can't be made adds nothing to the output.
void AppendNumber(std::string& out, int v) {
  out += std::to_string(v);
}

// Terminal positions count from 1, so cell (0, 0) becomes ESC [ 1 ; 1 H.
void AppendMove(std::string& out, const PixelPlace& place) {
  out += "\x1b[";
  AppendNumber(out, place.row + 1);
  out += ';';
  AppendNumber(out, place.col + 1);
  out += 'H';
}

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Three bytes give four characters, with '=' filling a short last group: the single byte 0x4D
// becomes "TQ==". Input split over several calls joins up without inner padding only if every
// piece but the last is a multiple of 3 long.
void AppendBase64(std::string& out, const std::uint8_t* p, std::size_t n) {
  for (std::size_t i = 0; i < n; i += 3) {
    const std::uint32_t v =
        (std::uint32_t{p[i]} << 16) | (i + 1 < n ? p[i + 1] << 8 : 0) | (i + 2 < n ? p[i + 2] : 0);
    out += kBase64[(v >> 18) & 63];
    out += kBase64[(v >> 12) & 63];
    out += i + 1 < n ? kBase64[(v >> 6) & 63] : '=';
    out += i + 2 < n ? kBase64[v & 63] : '=';
  }
}

void OnPngWrite(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
void OnPngFlush(png_structp) {}
// libpng requires that an error handler never returns; this jumps to the `setjmp` in `ScreenPng`.
void OnPngError(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}

// The visible screen as an 8-bit indexed PNG in memory; empty when libpng
// fails (it only can for want of memory).
std::vector<std::uint8_t> ScreenPng(const platform::FrameBuffer& frame,
                                    const platform::Palette& palette) {
  std::vector<std::uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, nullptr);
  if (!png) return out;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    // An error can strike after some bytes were written; clearing them makes empty the one sign of
    // failure.
    out.clear();
    return out;
  }
  png_set_write_fn(png, &out, OnPngWrite, OnPngFlush);
  png_set_IHDR(png, info, platform::kScreenWidth, platform::kScreenHeight, 8,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_color plte[256];
  const std::array<pc::Rgb8, 256> colours = platform::PaletteColours(palette);
  for (std::size_t i = 0; i < colours.size(); ++i) {
    plte[i].red = colours[i].r;
    plte[i].green = colours[i].g;
    plte[i].blue = colours[i].b;
  }
  png_set_PLTE(png, info, plte, 256);
  // Fast compression: a picture must be ready within a frame.
  png_set_compression_level(png, 3);
  png_write_info(png, info);
  // At 8 bits a pixel a PNG row is just palette indices, so frame rows go in unconverted.
  for (int y = 0; y < platform::kScreenHeight; ++y) {
    png_write_row(png, frame.data() + y * platform::kScreenWidth);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

class KittyEncoder final : public PixelEncoder {
 public:
  void Encode(const platform::FrameBuffer& frame, const platform::Palette& palette,
              const PixelPlace& place, std::string& out) override {
    const std::vector<std::uint8_t> png = ScreenPng(frame, palette);
    if (png.empty()) return;
    AppendMove(out, place);
    // Chunks of at most 4096 base64 bytes (3072 bytes of PNG), as the
    // protocol asks.
    constexpr std::size_t kChunk = 3072;
    for (std::size_t at = 0; at < png.size(); at += kChunk) {
      const bool first = at == 0, last = at + kChunk >= png.size();
      out += "\x1b_G";
      if (first) {
        // The picture's settings go in the first chunk only. `q=2` silences the terminal's
        // replies, which would otherwise arrive among the key input; `C=1` leaves the cursor where
        // it is.
        out += "a=T,f=100,i=1,p=1,q=2,C=1,c=";
        AppendNumber(out, place.cols);
        out += ",r=";
        AppendNumber(out, place.rows);
        out += ',';
      }
      // `m=1` announces more chunks: 7000 bytes go out as 3072, 3072 and 856, marked 1, 1, 0.
      out += last ? "m=0;" : "m=1;";
      AppendBase64(out, png.data() + at, std::min(kChunk, png.size() - at));
      out += "\x1b\\";
    }
  }
};

// Sixel at the place's pixel size, from the palette indices.
class SixelPixels final : public PixelEncoder {
 public:
  void Encode(const platform::FrameBuffer& frame, const platform::Palette& palette,
              const PixelPlace& place, std::string& out) override {
    if (place.width_px <= 0 || place.height_px <= 0) return;
    AppendMove(out, place);
    sixel_.Encode(frame, palette, place.width_px, place.height_px, out);
  }

 private:
  // Keeps its scaling tables while the pixel size stays the same.
  SixelEncoder sixel_;
};

}  // namespace

std::unique_ptr<PixelEncoder> MakeKittyEncoder() {
  return std::make_unique<KittyEncoder>();
}

std::unique_ptr<PixelEncoder> MakeSixelEncoder() {
  return std::make_unique<SixelPixels>();
}

}  // namespace moonform::terminal
