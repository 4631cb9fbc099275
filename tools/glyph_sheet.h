// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// The sheet of every glyph of the pixel font, the show's own sets and those a
// form adds, as `tools/glyph_sheet` writes it for the documentation
// (docs/glyphs.png) and the form file's tests check it.

#include <array>
#include <cstddef>
#include <cstdint>

#include "gfx/font.h"
#include "gfx/vga.h"
#include "platform/display.h"

namespace moonform::glyph_sheet {

// The rows one set takes on the sheet, and its golden fixture's name.
struct Band {
  const char* fixture;
  int top;
  int bottom;
};

inline constexpr int kPitch = 12;
inline constexpr int kPerRow = 25;
// The colour index the glyphs are drawn in, white on the sheet.
inline constexpr std::uint8_t kInk = 255;

// Draws `glyphs` from row `top` on, `kPerRow` a row; returns the row after.
template <std::size_t N>
int DrawRows(const std::array<Glyph, N>& glyphs, int top, bool capital, const Font& font) {
  for (std::size_t i = 0; i < N; ++i) {
    const auto x = static_cast<std::int16_t>(6 + kPitch * static_cast<int>(i % kPerRow));
    const auto y = static_cast<std::int16_t>(top + kPitch * static_cast<int>(i / kPerRow));
    if (capital) {
      font.DrawCapital(glyphs[i].ch, x, y, kInk);
    } else {
      font.DrawSmall(glyphs[i].ch, x, y, kInk);
    }
  }
  return top + kPitch * static_cast<int>((N + kPerRow - 1) / kPerRow);
}

// Draws the sheet on `display` in mode 13h, its ink white; returns the bands
// of the four sets: the small, its added glyphs, the capital, its added glyphs.
inline std::array<Band, 4> Draw(platform::Display& display) {
  Vga vga{display};
  vga.SetMode13h();
  const Font font(vga, GlyphSets::kExtended);
  int top = 6;
  const int small = top;
  top = DrawRows(SmallSet, top, false, font) + 4;
  const int extra_small = top;
  top = DrawRows(ExtraSmallSet, top, false, font) + 4;
  const int capital = top;
  top = DrawRows(CapitalSet, top, true, font) + 4;
  const int extra_capital = top;
  top = DrawRows(ExtraCapitalSet, top, true, font) + 4;
  display.palette()[kInk] = {63, 63, 63};
  return {{
      {"font/small-set.txt", small, extra_small - 4},
      {"font/small-set-extended.txt", extra_small, capital - 4},
      {"font/capital-set.txt", capital, extra_capital - 4},
      {"font/capital-set-extended.txt", extra_capital, top - 4},
  }};
}

}  // namespace moonform::glyph_sheet
