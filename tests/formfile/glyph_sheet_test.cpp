// SPDX-License-Identifier: GPL-2.0-or-later
// Every glyph of the pixel font, the show's own and those a form adds, on one
// sheet: a golden picture of each set, and the documentation's picture of
// them all (docs/glyphs.png, rewritten with the fixtures).
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "gfx/font.h"
#include "gfx/vga.h"
#include "png/png_writer.h"
#include "support/fakes.h"
#include "support/picture.h"

namespace moonform {
namespace {

constexpr int kPitch = 12;
constexpr int kPerRow = 25;

// Draws `glyphs` from row `top` on, `kPerRow` a row; returns the row after.
template <std::size_t N>
int DrawRows(const std::array<Glyph, N>& glyphs, int top, bool capital, const Font& font) {
  for (std::size_t i = 0; i < N; ++i) {
    const auto x = static_cast<std::int16_t>(6 + kPitch * static_cast<int>(i % kPerRow));
    const auto y = static_cast<std::int16_t>(top + kPitch * static_cast<int>(i / kPerRow));
    if (capital) {
      font.DrawCapital(glyphs[i].ch, x, y, 255);
    } else {
      font.DrawSmall(glyphs[i].ch, x, y, 255);
    }
  }
  return top + kPitch * static_cast<int>((N + kPerRow - 1) / kPerRow);
}

TEST(GlyphSheetTest, EverySetAsDrawn) {
  testing::TestDisplay display;
  Vga vga{display};
  vga.SetMode13h();
  const Font font(vga, GlyphSets::kExtended);
  struct Band {
    const char* fixture;
    int top;
    int bottom;
  };
  int top = 6;
  const int small = top;
  top = DrawRows(SmallSet, top, false, font) + 4;
  const int extra_small = top;
  top = DrawRows(ExtraSmallSet, top, false, font) + 4;
  const int capital = top;
  top = DrawRows(CapitalSet, top, true, font) + 4;
  const int extra_capital = top;
  top = DrawRows(ExtraCapitalSet, top, true, font) + 4;
  const Band bands[] = {
      {"font/small-set.txt", small, extra_small - 4},
      {"font/small-set-extended.txt", extra_small, capital - 4},
      {"font/capital-set.txt", capital, extra_capital - 4},
      {"font/capital-set-extended.txt", extra_capital, top - 4},
  };
  const testing::Legend legend{{0, '.'}, {255, '#'}};
  for (const Band& band : bands) {
    SCOPED_TRACE(band.fixture);
    testing::ExpectGolden(band.fixture,
                          testing::Picture(display.frame(), 0, band.top, 305, band.bottom, legend));
  }

  if (testing::UpdatingFixtures()) {
    platform::Palette palette = display.palette();
    palette[255] = {63, 63, 63};
    std::string reason;
    const auto png = png::EncodeScreenPng(display.frame(), palette, &reason);
    std::ofstream(std::string(MOONFORM_SOURCE_DIR) + "/docs/glyphs.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  }
}

}  // namespace
}  // namespace moonform
