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
// Kept apart from `kLow` because 127 is the one byte from 32 to 127 that doesn't show as its own
// ASCII character.
constexpr char32_t kHouse = U'\u2302';

// Bytes 128..255.
constexpr char32_t kHigh[128] = {
    // 80..8F: accented capitals and small letters
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7',
    U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',
    // 90..9F
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9',
    U'\u00FF', U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',
    // A0..AF
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA',
    U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',
    // B0..BF: shades and box drawing
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',
    U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',
    // C0..CF
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',
    // D0..DF: box drawing and blocks
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',
    // E0..EF: Greek letters and mathematics
    U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4',
    U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',
    // F0..FF
    U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',
    U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U'\u00A0'};

}  // namespace

char32_t Cp437ToUnicode(std::uint8_t byte) {
  if (byte < 32) return kLow[byte];
  if (byte == 127) return kHouse;
  // Only 32..126 get this far, where the byte and the Unicode value are the same number.
  if (byte < 128) return byte;
  return kHigh[byte - 128];
}

std::optional<std::uint8_t> UnicodeToCp437(char32_t c) {
  if (c >= 32 && c <= 126) return static_cast<std::uint8_t>(c);
  // The table is searched backwards from character to byte: U+00E9 is found at index 2, so it
  // gives 130. ASCII has already returned, so only other characters pay for the scan.
  for (int i = 0; i < 128; ++i) {
    if (kHigh[i] == c) return static_cast<std::uint8_t>(128 + i);
  }
  // Alternative spellings people type for the same characters.
  if (c == U'\u03B2') return 0xE1;  // Greek beta for the sharp s
  if (c == U'\u2208') return 0xEE;  // element-of for epsilon
  if (c == U'\u2126') return 0xEA;  // ohm sign for omega
  return std::nullopt;
}

// The lead byte tells the length and holds the top bits; each following byte carries six more
// under the mark 0x80. U+2302 takes three bytes: 0xE0 | 2, 0x80 | 0x0C and 0x80 | 0x02, so E2 8C
// 82. `c` is expected to be a valid code point.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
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

std::string Cp437ToUtf8(std::string_view bytes) {
  std::string out;
  // A lower bound, as every byte gives at least one; a box-drawing character takes three, so the
  // string may still grow.
  out.reserve(bytes.size());
  for (char b : bytes) AppendUtf8(out, Cp437ToUnicode(static_cast<std::uint8_t>(b)));
  return out;
}

// `pos` must be below `text.size()`, because the lead byte is read unchecked. Every path moves
// `pos` on by at least one, so a loop that runs until the end of the text finishes.
char32_t DecodeUtf8(std::string_view text, std::size_t& pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  int extra = 0;
  char32_t c = 0;
  if (lead < 0x80) {
    ++pos;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    c = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    c = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    c = lead & 0x07;
  } else {
    ++pos;
    return U'\uFFFD';
  }
  // The last byte needed is at `pos + extra`. With E2 8C as the whole text, 0 + 2 >= 2, so the
  // lead gives U+FFFD, and the next call gives another for the stray 8C.
  if (pos + extra >= text.size()) {
    ++pos;
    return U'\uFFFD';
  }
  for (int k = 1; k <= extra; ++k) {
    const auto b = static_cast<unsigned char>(text[pos + k]);
    // `pos` still stands on the lead byte here, so stepping by one lets the byte that broke the
    // sequence be read afresh: E2 41 42 gives U+FFFD, then A and B.
    if ((b & 0xC0) != 0x80) {
      ++pos;
      return U'\uFFFD';
    }
    c = (c << 6) | (b & 0x3F);
  }
  // The smallest value that needs each number of extra bytes, which rejects overlong forms: C0 AF
  // decodes to 0x2F, below 0x80. Entry 0 isn't reached, since ASCII returns early. The test also
  // turns away surrogates and values past the end of Unicode, such as F4 90 80 80 (0x110000).
  static constexpr char32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
  if (c < kMin[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++pos;
    return U'\uFFFD';
  }
  pos += 1 + extra;
  return c;
}

char Cp437ToAscii(std::uint8_t b) {
  // Control bytes and 127 pass through unchanged, not as the graphic symbols `Cp437ToUnicode`
  // gives them.
  if (b < 0x80) return static_cast<char>(b);
  if (b == 0xB3 || b == 0xBA) return '|';  // vertical lines
  if (b == 0xC4 || b == 0xCD) return '-';  // horizontal lines
  if (b >= 0xB0 && b <= 0xB2) return '#';  // shades
  // This range also spans 0xBA, 0xC4 and 0xCD, so the tests for straight lines have to come first;
  // otherwise those would turn into '+'.
  if (b >= 0xB4 && b <= 0xDA) return '+';  // corners, tees and crosses
  if (b >= 0xDB && b <= 0xDF) return '#';  // blocks
  return '?';
}

}  // namespace moonform::pc
