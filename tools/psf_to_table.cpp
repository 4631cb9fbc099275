// SPDX-License-Identifier: GPL-2.0-or-later
// Build tool: turns a PC console font (a PSF file, version 1 or 2, 8 pixels
// wide, with a Unicode table) into the C++ source of the text mode's glyph
// table: one entry of 16 rows for each code-page-437 byte, in byte order,
// each marked with its byte and the character it draws. Each byte's glyph is
// found through the font's Unicode table, so the font's own glyph order does
// not matter; a byte whose character the font lacks stops the build.
//
//   psf_to_table INPUT.psf OUTPUT.cpp SYMBOL HEADER
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "pc/cp437.h"

namespace {

constexpr int kRows = 16;

[[noreturn]] void Fail(const std::string& why) {
  std::cerr << "psf_to_table: " << why << "\n";
  std::exit(1);
}

std::uint32_t Le32(const std::string& s, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(s[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 3])) << 24;
}

struct Font {
  std::vector<std::string> glyphs;        // kRows bytes each, top row first
  std::map<char32_t, std::size_t> glyph;  // a character's first glyph
};

// PSF1: magic 36 04, mode, height; 256 or 512 glyphs; the Unicode table, when
// mode bit 1 says there is one, lists each glyph's characters as 16-bit
// values ending with FFFF (FFFE starts a sequence, which is skipped).
Font ReadPsf1(const std::string& s) {
  const int mode = static_cast<unsigned char>(s[2]);
  const int height = static_cast<unsigned char>(s[3]);
  if (height != kRows) Fail("the font is not 16 pixels tall");
  if (!(mode & 0x02)) Fail("the font has no Unicode table");
  const std::size_t count = (mode & 0x01) ? 512 : 256;
  Font font;
  std::size_t at = 4;
  if (s.size() < at + count * kRows) Fail("the font's glyphs are cut short");
  for (std::size_t g = 0; g < count; ++g, at += kRows) font.glyphs.push_back(s.substr(at, kRows));
  bool sequence = false;
  for (std::size_t g = 0; g < count && at + 1 < s.size(); at += 2) {
    const char32_t u = char32_t{static_cast<unsigned char>(s[at])} |
                       char32_t{static_cast<unsigned char>(s[at + 1])} << 8;
    if (u == 0xFFFF) {
      ++g;
      sequence = false;
    } else if (u == 0xFFFE) {
      sequence = true;
    } else if (!sequence) {
      font.glyph.emplace(u, g);
    }
  }
  return font;
}

// PSF2: a 32-byte header of little-endian words; the Unicode table holds each
// glyph's characters in UTF-8, ending with FF (FE starts a sequence).
Font ReadPsf2(const std::string& s) {
  if (s.size() < 32) Fail("the font's header is cut short");
  const std::uint32_t header = Le32(s, 8);
  const std::uint32_t flags = Le32(s, 12);
  const std::uint32_t count = Le32(s, 16);
  const std::uint32_t bytes = Le32(s, 20);
  const std::uint32_t height = Le32(s, 24);
  const std::uint32_t width = Le32(s, 28);
  if (width != 8 || height != kRows || bytes != kRows) Fail("the font is not 8 x 16");
  if (!(flags & 0x01)) Fail("the font has no Unicode table");
  Font font;
  std::size_t at = header;
  if (s.size() < at + std::size_t{count} * kRows) Fail("the font's glyphs are cut short");
  for (std::uint32_t g = 0; g < count; ++g, at += kRows) font.glyphs.push_back(s.substr(at, kRows));
  bool sequence = false;
  for (std::uint32_t g = 0; g < count && at < s.size();) {
    const auto b = static_cast<unsigned char>(s[at]);
    if (b == 0xFF) {
      ++g;
      ++at;
      sequence = false;
    } else if (b == 0xFE) {
      sequence = true;
      ++at;
    } else {
      const char32_t u = moonform::pc::DecodeUtf8(s, at);
      if (!sequence) font.glyph.emplace(u, g);
    }
  }
  return font;
}

std::string Hex(unsigned v, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, v);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) Fail("usage: psf_to_table INPUT OUTPUT SYMBOL HEADER");
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) Fail(std::string("cannot read ") + argv[1]);
  const std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Font font;
  if (s.size() >= 4 && s.compare(0, 2, "\x36\x04") == 0) {
    font = ReadPsf1(s);
  } else if (s.size() >= 4 && s.compare(0, 4, "\x72\xB5\x4A\x86") == 0) {
    font = ReadPsf2(s);
  } else {
    Fail("not a PSF font");
  }

  std::ostringstream out;
  out << "// Generated from " << argv[1] << " by tools/psf_to_table; edit the font, not this.\n";
  out << "#include \"" << argv[4] << "\"\n\nnamespace moonform::textmode {\n\n";
  out << "const std::array<Glyph, 256> " << argv[3] << " = {{\n";
  for (unsigned byte = 0; byte < 256; ++byte) {
    const char32_t u = moonform::pc::Cp437ToUnicode(static_cast<std::uint8_t>(byte));
    const auto it = font.glyph.find(u);
    if (it == font.glyph.end()) {
      Fail("the font has no glyph for byte " + Hex(byte, 2) + " (U+" + Hex(u, 4) + ")");
    }
    const std::string& rows = font.glyphs[it->second];
    // The character itself, except where it would end the comment's line.
    std::string shown;
    if (u == U'\\') {
      shown = "backslash";
    } else {
      moonform::pc::AppendUtf8(shown, u);
    }
    out << "    // " << Hex(byte, 2) << "h U+" << Hex(u, 4) << " " << shown << "\n    {{";
    for (std::size_t r = 0; r < kRows; ++r) {
      out << (r ? ", " : "") << "0x" << Hex(static_cast<unsigned char>(rows[r]), 2);
    }
    out << "}},\n";
  }
  out << "}};\n\n}  // namespace moonform::textmode\n";

  std::ofstream file(argv[2], std::ios::binary);
  file << out.str();
  if (!file) Fail(std::string("cannot write ") + argv[2]);
  return 0;
}
