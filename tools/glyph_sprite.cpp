// SPDX-License-Identifier: GPL-2.0-or-later
// Build tool: the text mode's glyph table (made from the console font under
// assets/fonts/ by psf_to_table) as a picture a browser draws with: one
// 128 x 256 two-colour BMP of the 256 code-page-437 glyphs, 16 to a row in
// byte order, light gray on black as the VGA shows them; written as the C++
// source of a byte array the board serves.
//
//   glyph_sprite OUTPUT.cpp SYMBOL HEADER
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "textmode/text_font.h"

namespace {

constexpr int kPerRow = 16;
constexpr int kWidth = 8 * kPerRow;
constexpr int kHeight = 16 * (256 / kPerRow);

void Le(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::vector<std::uint8_t> Sprite() {
  constexpr std::uint32_t kStride = kWidth / 8;  // a multiple of 4, as BMP rows must be
  constexpr std::uint32_t kPixels = kStride * kHeight;
  constexpr std::uint32_t kOffset = 14 + 40 + 2 * 4;
  std::vector<std::uint8_t> bmp;
  bmp.push_back('B');
  bmp.push_back('M');
  Le(bmp, kOffset + kPixels, 4);
  Le(bmp, 0, 4);
  Le(bmp, kOffset, 4);
  Le(bmp, 40, 4);  // BITMAPINFOHEADER
  Le(bmp, kWidth, 4);
  Le(bmp, kHeight, 4);  // positive: the bottom row first
  Le(bmp, 1, 2);        // planes
  Le(bmp, 1, 2);        // bits per pixel
  Le(bmp, 0, 4);        // no compression
  Le(bmp, kPixels, 4);
  Le(bmp, 2835, 4);
  Le(bmp, 2835, 4);
  Le(bmp, 2, 4);  // colours
  Le(bmp, 2, 4);
  Le(bmp, 0x00000000, 4);  // black
  Le(bmp, 0x00AAAAAA, 4);  // the VGA's light gray
  for (int y = kHeight - 1; y >= 0; --y) {
    const int glyph_row = y / 16;
    const int line = y % 16;
    for (int column = 0; column < kPerRow; ++column) {
      const int byte = glyph_row * kPerRow + column;
      bmp.push_back(moonform::textmode::kTextFont[static_cast<std::size_t>(byte)]
                                                 [static_cast<std::size_t>(line)]);
    }
  }
  return bmp;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: glyph_sprite OUTPUT.cpp SYMBOL HEADER\n";
    return 1;
  }
  const std::vector<std::uint8_t> bmp = Sprite();
  std::ostringstream out;
  out << "// Generated from the text mode's glyph table by tools/glyph_sprite; edit the font.\n";
  out << "#include \"" << argv[3] << "\"\n\nnamespace moonform::board::site {\n\n";
  out << "const unsigned char " << argv[2] << "Bytes[] = {";
  for (std::size_t i = 0; i < bmp.size(); ++i) {
    out << (i % 16 == 0 ? "\n    " : " ") << static_cast<unsigned>(bmp[i]) << ",";
  }
  out << "\n};\nconst std::string_view " << argv[2] << "(reinterpret_cast<const char*>(" << argv[2]
      << "Bytes), sizeof " << argv[2] << "Bytes);\n\n}  // namespace moonform::board::site\n";
  std::ofstream file(argv[1], std::ios::binary);
  file << out.str();
  if (!file) {
    std::cerr << "glyph_sprite: cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
