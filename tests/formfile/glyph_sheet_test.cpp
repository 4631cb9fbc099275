// SPDX-License-Identifier: GPL-2.0-or-later
// Every glyph of the pixel font, the show's own and those a form adds, on one
// sheet (tools/glyph_sheet.h): a golden picture of each set, and the
// documentation's picture of them all, docs/glyphs.png, which `make glyphs`
// writes, is that sheet.
#include "glyph_sheet.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "support/fakes.h"
#include "support/image.h"
#include "support/picture.h"

namespace moonform {
namespace {

TEST(GlyphSheetTest, EverySetAsDrawn) {
  testing::TestDisplay display;
  const auto bands = glyph_sheet::Draw(display);
  const testing::Legend legend{{0, '.'}, {glyph_sheet::kInk, '#'}};
  for (const glyph_sheet::Band& band : bands) {
    SCOPED_TRACE(band.fixture);
    testing::ExpectGolden(band.fixture,
                          testing::Picture(display.frame(), 0, band.top, 305, band.bottom, legend));
  }
}

// The documentation shows the font as it draws: a glyph changed without the
// picture rewritten fails here.
TEST(GlyphSheetTest, DocumentationPictureIsTheSheet) {
  testing::TestDisplay display;
  glyph_sheet::Draw(display);
  const std::string path = std::string(MOONFORM_SOURCE_DIR) + "/docs/glyphs.png";
  const testing::Image picture = testing::ReadIndexedPng(path);
  ASSERT_TRUE(picture.ok) << path << " is no indexed PNG";
  ASSERT_EQ(picture.width, 320);
  ASSERT_EQ(picture.height, 200);
  std::size_t differing = 0;
  for (std::size_t i = 0; i < platform::kVisibleBytes; ++i) {
    // The same colour, whichever index holds it.
    const platform::Rgb6 want = display.palette()[display.frame()[i]];
    const pc::Rgb8 colour = pc::DacColour(want.r, want.g, want.b);
    const std::size_t at = picture.pixels[i];
    if (at >= picture.palette.size() ||
        picture.palette[at] != testing::Rgb{colour.r, colour.g, colour.b}) {
      ++differing;
    }
  }
  EXPECT_EQ(differing, 0u) << path << " is not the sheet the font draws now: run `make glyphs`";
}

}  // namespace
}  // namespace moonform
