// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string_view>

namespace moonform::board::site {

// The VGA's 8 x 16 glyphs of the 256 code-page-437 bytes as one BMP picture,
// 16 glyphs to a row in byte order (byte B at column B % 16, row B / 16),
// light gray on black. Made by the build from the text mode's font.
extern const std::string_view kGlyphSprite;
inline constexpr int kGlyphsPerRow = 16;

}  // namespace moonform::board::site
