// SPDX-License-Identifier: GPL-2.0-or-later
#include "pc/cp437.h"

#include <array>

namespace moonform::pc {
namespace {

// Bytes 0..31 and 127 as the PC draws them.
constexpr char32_t kLow[32] = {
    U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC'};
constexpr char32_t kHouse = U'\u2302';

}  // namespace

// Byte 127 needs its own test because it lies apart from the 0..31 table. The upper half is
// indexed from 128, so 0xE1 reads entry 97, U+00DF.
char32_t Cp437ToUnicode(std::uint8_t byte) {
  if (byte < 32) return kLow[byte];
  if (byte == 127) return kHouse;
  if (byte < 128) return byte;
  return cp437_detail::kHigh[static_cast<std::size_t>(byte - 128)];
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // U+2502 becomes E2 94 82: the top four bits go in the lead byte, then two groups of six.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string Utf8ToCp437(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  // The loop has no step of its own: `DecodeUtf8` moves `pos` on by at least one byte even on
  // malformed input, so it ends.
  for (std::size_t pos = 0; pos < utf8.size();)
    out.push_back(static_cast<char>(UnicodeToCp437(DecodeUtf8(utf8, pos)).value_or('?')));
  return out;
}

std::string Cp437ToUtf8(std::string_view bytes) {
  std::string out;
  // Only a lower bound, since a byte can grow to three. Line ends do not survive: byte 10 comes
  // out as U+25D9.
  out.reserve(bytes.size());
  for (char b : bytes) AppendUtf8(out, Cp437ToUnicode(static_cast<std::uint8_t>(b)));
  return out;
}

char Cp437ToAscii(std::uint8_t b) {
  if (b < 0x80) return static_cast<char>(b);
  if (b == 0xB3 || b == 0xBA) return '|';  // vertical lines
  // Must come before the 0xB4..0xDA test, which also covers these two bytes and 0xBA.
  if (b == 0xC4 || b == 0xCD) return '-';  // horizontal lines
  if (b >= 0xB0 && b <= 0xB2) return '#';  // shades
  if (b >= 0xB4 && b <= 0xDA) return '+';  // corners, tees and crosses
  if (b >= 0xDB && b <= 0xDF) return '#';  // blocks
  // Reached by 0x80..0xAF and 0xE0..0xFF.
  return '?';
}

}  // namespace moonform::pc
