// SPDX-License-Identifier: GPL-2.0-or-later
#include "board/site/html.h"

#include <cstdio>

#include "board/site/glyph_sprite.h"
#include "pc/cp437.h"

namespace moonform::board::site {

namespace {

// Turns text and code-page-437 bytes into strings that can be placed in HTML, JSON and CSS. Text
// is decoded as UTF-8 one character at a time, escaped and encoded again; glyph output works byte
// by byte instead, each cell carrying a class whose rule shifts the sprite to that byte's glyph.
// The functions share no state, so they can be called in any order.
constexpr int kColumns = 80;

char32_t Clean(char32_t c) {
  if (c == U'\t' || c == U'\n') return c;
  if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return U'\uFFFD';
  return c;
}

}  // namespace

std::string Escape(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  std::size_t at = 0;
  while (at < text.size()) {
    const char32_t c = Clean(pc::DecodeUtf8(text, at));
    switch (c) {
      case U'&':
        out += "&amp;";
        break;
      case U'<':
        out += "&lt;";
        break;
      case U'>':
        out += "&gt;";
        break;
      case U'"':
        out += "&quot;";
        break;
      case U'\'':
        out += "&#39;";
        break;
      default:
        pc::AppendUtf8(out, c);
    }
  }
  return out;
}

std::string JsonEscape(std::string_view text) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    const char32_t c = pc::DecodeUtf8(text, at);
    if (c < 0x20 || c == U'"' || c == U'\\' || c == U'<' || c == U'>' || c == U'&' || c == 0x2028 ||
        c == 0x2029) {
      char escape[16];
      std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(c));
      out += escape;
    } else {
      pc::AppendUtf8(out, c);
    }
  }
  return out;
}

std::string GlyphRows(std::string_view bytes) {
  std::string out;
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t end = bytes.find("\r\n", at);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = bytes.substr(at, end - at);
    at = end + 2;
    // Blanks at the end of a row draw nothing on the black screen.
    while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
    // The loop body runs once even for an empty line, so blank lines keep their height. A line of
    // 170 bytes gives rows of 80, 80 and 10; one of exactly 80 gives a single row.
    do {
      const std::string_view row = line.substr(0, kColumns);
      line.remove_prefix(row.size());
      out += "<div class=\"row\">";
      for (const char c : row) {
        char cell[32];
        std::snprintf(cell, sizeof cell, "<span class=\"g g%02X\"></span>",
                      static_cast<unsigned char>(c));
        out += cell;
      }
      out += "</div>\n";
    } while (!line.empty());
  }
  return out;
}

std::string GlyphClasses() {
  std::string out;
  for (int b = 0; b < 256; ++b) {
    char rule[64];
    // Offsets are negative because the picture moves behind an 8 x 16 window: byte 0x41 is 65,
    // column 1 and row 4, so -8px -64px.
    std::snprintf(rule, sizeof rule, ".g%02X{background-position:%dpx %dpx}\n", b,
                  -8 * (b % kGlyphsPerRow), -16 * (b / kGlyphsPerRow));
    out += rule;
  }
  return out;
}

}  // namespace moonform::board::site
