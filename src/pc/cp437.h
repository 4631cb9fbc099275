// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace moonform::pc {

// Code page 437, the character set of the PC's text mode and of the show's
// application file, and UTF-8, the character set of today's terminals and
// file names.

// Whether a byte is a control character where text is written to a file or
// a terminal: 0..31 and DEL (127), the codes a file's reader may act on
// instead of showing them. The application file holds none but its line
// ends; its writer and its readers keep to this one rule.
constexpr bool IsControlByte(std::uint8_t byte) {
  return byte < 0x20 || byte == 0x7F;
}

// The Unicode character a code-page-437 byte shows as on a PC screen. Bytes
// 1..31 and 127 are the PC's graphic symbols (smiley, arrows, house); 0 shows
// as a blank.
char32_t Cp437ToUnicode(std::uint8_t byte);

// The code-page-437 byte of a Unicode character, when the code page has one.
// Only the printable characters map: ASCII 32..126 and the characters of
// bytes 128..255. Control characters and the graphic symbols of 1..31 do not.
constexpr std::optional<std::uint8_t> UnicodeToCp437(char32_t c);

// Appends the UTF-8 encoding of `c`.
void AppendUtf8(std::string& out, char32_t c);

// Code-page-437 bytes as UTF-8 text, each byte as `Cp437ToUnicode` shows it.
std::string Cp437ToUtf8(std::string_view bytes);

// Decodes the next UTF-8 character of `text` at `pos` and moves `pos` past it.
// Malformed input yields U+FFFD and moves on by one byte.
constexpr char32_t DecodeUtf8(std::string_view text, std::size_t& pos);
// The same, `valid` false where the input was malformed (an overlong form, a
// surrogate, a cut-off sequence, a stray byte), not a U+FFFD of its own.
constexpr char32_t DecodeUtf8(std::string_view text, std::size_t& pos, bool& valid);
// Whether `text` is well-formed UTF-8 throughout.
constexpr bool IsUtf8(std::string_view text);

// UTF-8 text as code-page-437 bytes, for texts written as UTF-8 in the
// program's own sources: how many characters it has when every one is a
// printable character of the code page (`UnicodeToCp437`), else -1. Usable
// in constant expressions, so a table's widths are checked when the program
// is built.
constexpr int Cp437Length(std::string_view utf8);
// Its bytes; a character the code page lacks, or malformed text, becomes '?'.
std::string Utf8ToCp437(std::string_view utf8);

// An ASCII character that stands in for code-page-437 byte `b` where only
// ASCII can be shown: the byte itself below 128, lines and corners of the box
// characters as | - +, the shades and blocks as #, anything else as ?.
char Cp437ToAscii(std::uint8_t b);

// ---------------------------------------------------------------------------

namespace cp437_detail {

// Bytes 128..255.
inline constexpr char32_t kHigh[128] = {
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

}  // namespace cp437_detail

constexpr std::optional<std::uint8_t> UnicodeToCp437(char32_t c) {
  if (c >= 32 && c <= 126) return static_cast<std::uint8_t>(c);
  for (int i = 0; i < 128; ++i) {
    if (cp437_detail::kHigh[i] == c) return static_cast<std::uint8_t>(128 + i);
  }
  // Alternative spellings people type for the same characters.
  if (c == U'\u03B2') return 0xE1;  // Greek beta for the sharp s
  if (c == U'\u2208') return 0xEE;  // element-of for epsilon
  if (c == U'\u2126') return 0xEA;  // ohm sign for omega
  return std::nullopt;
}

constexpr char32_t DecodeUtf8(std::string_view text, std::size_t& pos, bool& valid) {
  valid = true;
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
    valid = false;
    return U'\uFFFD';
  }
  if (pos + static_cast<std::size_t>(extra) >= text.size()) {
    ++pos;
    valid = false;
    return U'\uFFFD';
  }
  for (int k = 1; k <= extra; ++k) {
    const auto b = static_cast<unsigned char>(text[pos + static_cast<std::size_t>(k)]);
    if ((b & 0xC0) != 0x80) {
      ++pos;
      valid = false;
      return U'\uFFFD';
    }
    c = (c << 6) | (b & 0x3F);
  }
  constexpr char32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
  if (c < kMin[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++pos;
    valid = false;
    return U'\uFFFD';
  }
  pos += 1 + static_cast<std::size_t>(extra);
  return c;
}

constexpr char32_t DecodeUtf8(std::string_view text, std::size_t& pos) {
  bool valid = true;
  return DecodeUtf8(text, pos, valid);
}

constexpr bool IsUtf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    bool valid = true;
    DecodeUtf8(text, pos, valid);
    if (!valid) return false;
  }
  return true;
}

constexpr int Cp437Length(std::string_view utf8) {
  int n = 0;
  for (std::size_t pos = 0; pos < utf8.size(); ++n)
    if (!UnicodeToCp437(DecodeUtf8(utf8, pos))) return -1;
  return n;
}

}  // namespace moonform::pc
