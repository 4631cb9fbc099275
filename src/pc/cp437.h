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
std::optional<std::uint8_t> UnicodeToCp437(char32_t c);

// Appends the UTF-8 encoding of `c`.
void AppendUtf8(std::string& out, char32_t c);

// Code-page-437 bytes as UTF-8 text, each byte as `Cp437ToUnicode` shows it.
std::string Cp437ToUtf8(std::string_view bytes);

// Decodes the next UTF-8 character of `text` at `pos` and moves `pos` past it.
// Malformed input yields U+FFFD and moves on by one byte.
char32_t DecodeUtf8(std::string_view text, std::size_t& pos);

// An ASCII character that stands in for code-page-437 byte `b` where only
// ASCII can be shown: the byte itself below 128, lines and corners of the box
// characters as | - +, the shades and blocks as #, anything else as ?.
char Cp437ToAscii(std::uint8_t b);

}  // namespace moonform::pc
