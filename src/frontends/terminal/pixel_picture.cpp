// SPDX-License-Identifier: GPL-2.0-or-later
#include "terminal/pixel_picture.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "png/png_writer.h"
#include "terminal/sixel_encoder.h"

namespace moonform::terminal {
namespace {

// Turns a screen frame into terminal escape bytes, either as a PNG in the kitty protocol or as
// sixel. Both encoders move the cursor to the place's top-left cell and then append the picture to
// the caller's string; sending it is left to the caller. The two factories at the end hand out
// either one behind the common interface.
void AppendNumber(std::string& out, int v) {
  out += std::to_string(v);
}

// The terminal counts cells from 1, the place from 0: row 2, col 4 gives `ESC[3;5H`.
void AppendMove(std::string& out, const PixelPlace& place) {
  out += "\x1b[";
  AppendNumber(out, place.row + 1);
  out += ';';
  AppendNumber(out, place.col + 1);
  out += 'H';
}

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Missing bytes of the last group count as zero and show as '=': the single byte 0x4D gives
// "TQ==".
void AppendBase64(std::string& out, const std::uint8_t* p, std::size_t n) {
  for (std::size_t i = 0; i < n; i += 3) {
    const std::uint32_t v = (std::uint32_t{p[i]} << 16) |
                            (i + 1 < n ? std::uint32_t{p[i + 1]} << 8 : 0u) |
                            (i + 2 < n ? std::uint32_t{p[i + 2]} : 0u);
    out += kBase64[(v >> 18) & 63];
    out += kBase64[(v >> 12) & 63];
    out += i + 1 < n ? kBase64[(v >> 6) & 63] : '=';
    out += i + 2 < n ? kBase64[v & 63] : '=';
  }
}

class KittyEncoder final : public PixelEncoder {
 public:
  void Encode(const platform::FrameBuffer& frame, const platform::Palette& palette,
              const PixelPlace& place, std::string& out) override {
    // Fast compression: a picture must be ready within a frame. Encoding
    // fails only for want of memory; no picture is drawn then.
    std::string reason;
    const std::vector<std::uint8_t> png =
        png::EncodeScreenPng(frame, palette, &reason, png::PngCompression{3, false});
    if (png.empty()) return;
    AppendMove(out, place);
    // Chunks of at most 4096 base64 bytes (3072 bytes of PNG), as the
    // protocol asks.
    constexpr std::size_t kChunk = 3072;
    // 3072 is a multiple of 3, so '=' padding can occur only in the last chunk: 7000 bytes go as
    // 3072, 3072 and 856.
    for (std::size_t at = 0; at < png.size(); at += kChunk) {
      const bool first = at == 0, last = at + kChunk >= png.size();
      out += "\x1b_G";
      if (first) {
        // `q=2` keeps the terminal from replying, as replies would arrive among the typed keys;
        // `C=1` leaves the cursor where it is.
        out += "a=T,f=100,i=1,p=1,q=2,C=1,c=";
        AppendNumber(out, place.cols);
        out += ",r=";
        AppendNumber(out, place.rows);
        out += ',';
      }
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
    // Tested before the move, so an empty size leaves `out` untouched.
    if (place.width_px <= 0 || place.height_px <= 0) return;
    AppendMove(out, place);
    sixel_.Encode(frame, palette, place.width_px, place.height_px, out);
  }

 private:
  // Kept between pictures, so its scaling tables are rebuilt only when the size changes.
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
