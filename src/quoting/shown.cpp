// SPDX-License-Identifier: GPL-2.0-or-later
#include "quoting/shown.h"

#include <cstdio>

#include "pc/cp437.h"

namespace moonform::quoting {

// Decodes one character at a time into a piece, either its own bytes or an escape, and appends
// each piece whole or stops, so no escape is cut in half.
std::string Shown(std::string_view text, std::size_t max_chars, std::size_t max_bytes) {
  std::string out;
  std::size_t pos = 0;
  for (std::size_t count = 0; pos < text.size(); ++count) {
    const std::size_t start = pos;
    const char32_t c = pc::DecodeUtf8(text, pos);
    const std::string_view raw = text.substr(start, pos - start);
    // A decoded U+FFFD counts as malformed unless the text itself spelled it out as EF BF BD.
    const bool malformed = c == U'\uFFFD' && raw != "\xEF\xBF\xBD";
    std::string piece;
    if (c == U'\uFEFF' || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)) {
      char code[12];
      std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
      piece = code;
    } else if (malformed || c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) {
      for (char b : raw) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(b));
        piece += hex;
      }
    } else {
      piece = raw;
    }
    // Reached only while text remains, so exactly max_chars characters get no dots. With max_bytes
    // 5, "ab" and a BEL need 2 + 4 = 6, giving "ab...".
    if (count == max_chars ||
        (max_bytes != std::string_view::npos && out.size() + piece.size() > max_bytes)) {
      return out + "...";
    }
    out += piece;
  }
  return out;
}

}  // namespace moonform::quoting
