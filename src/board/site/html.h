// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace moonform::board::site {

// `text` as HTML shows it, in element content and in quoted attributes
// alike: & < > " ' as character references; control characters (but tab and
// line feed) and bytes that aren't UTF-8 as U+FFFD, so no text from an
// application or a member is ever markup.
std::string Escape(std::string_view text);

// `text` as a JSON string's contents (without the quotes): every character
// below U+0020, the quote, the backslash, and < > & as \u escapes, so the
// value stays inert wherever it lands; bytes that aren't UTF-8 as U+FFFD.
std::string JsonEscape(std::string_view text);

// `bytes` (code page 437) as rows of at most 80 glyph cells, each row a
// <div class="row"> of <span class="g gXX"> (XX the byte's hexadecimal);
// a line longer than 80 continues on the next row.
std::string GlyphRows(std::string_view bytes);

// The stylesheet's rules of the 256 glyph classes.
std::string GlyphClasses();

}  // namespace moonform::board::site
