// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <cstdint>

#include "flow/show.h"
#include "form/builtin_form.h"
#include "support/fakes.h"
#include "support/show_rig.h"

namespace moonform {
namespace {

std::uint8_t LogoAt(int row, int column) {
  return kLogoPixels[static_cast<std::size_t>(row * kLogoWidth + column)];
}

class ShowLogoTest : public ::testing::Test, protected testing::ShowRig {
 protected:
  // True when the logo is drawn with its top row at screen row `top`.
  bool LogoShownAt(int top) const {
    for (int row = 0; row < kLogoHeight; ++row)
      for (int c = 0; c < kLogoWidth; ++c) {
        const std::uint8_t got =
            display.frame()[static_cast<std::size_t>(320 * (top + row) + 95 + c)];
        const std::uint8_t want = LogoAt(row, c);
        if (got != want && !(want == 0 && got >= 16 && got <= 31)) return false;
      }
    return true;
  }
};

TEST_F(ShowLogoTest, StartUpDrawsTheLogoAtRest) {
  show.StartUp();
  EXPECT_EQ(show.logo().LogoX, 95);
  EXPECT_EQ(show.logo().LogoY, 10);
  EXPECT_TRUE(LogoShownAt(10));
  EXPECT_EQ(display.frames, 0);  // nothing moves before the menu loop
}

// The exit sequence clears the band, plays the 88 logo frames and only then
// fades for 64 frames, with the logo left at rows 153..199.
TEST_F(ShowLogoTest, ExitSequenceDropsTheLogoBeforeTheFade) {
  show.StartUp();
  display.frame()[320 * 100] = 200;  // in the band, away from every logo rectangle
  bool band_cleared = false;
  bool rested_before_fade = false;
  bool fading_after = false;
  display.on_frame = [&](testing::TestDisplay& d) {
    if (d.frames == 1) band_cleared = d.frame()[320 * 100] <= 31;
    if (d.frames == 88)
      rested_before_fade = LogoShownAt(153) && d.palette()[255] == platform::Rgb6{63, 63, 63};
    if (d.frames == 89) fading_after = d.palette()[255] == platform::Rgb6{62, 62, 62};
  };
  show.ExitSequence();
  EXPECT_TRUE(band_cleared);
  EXPECT_TRUE(rested_before_fade);
  EXPECT_TRUE(fading_after);
  EXPECT_EQ(display.frames, 88 + 64);
  EXPECT_EQ(show.logo().LogoY, 156);
  EXPECT_TRUE(LogoShownAt(153));
}

}  // namespace
}  // namespace moonform
