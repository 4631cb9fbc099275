// SPDX-License-Identifier: GPL-2.0-or-later
#include "effects/starfield.h"

#include <gtest/gtest.h>

#include "support/fakes.h"

namespace moonform {
namespace {

class StarfieldTest : public ::testing::Test {
 protected:
  StarfieldTest() {
    field.motion.ZoomStep = 0;
    field.motion.SinY = 0;
  }

  // Puts star 1 at a place, with its last screen position off the screen.
  Star& Place(std::int16_t x, std::int16_t y, std::int16_t z) {
    Star& s = field.star(1);
    s = Star{x, y, z, -1, -1};
    return s;
  }

  std::uint8_t At(int x, int y) const {
    return display.frame()[static_cast<std::size_t>(320 * y + x)];
  }

  testing::TestDisplay display;
  testing::NullConsole console;
  Vga vga{display};
  platform::Random random{1};
  Starfield field{vga, random};
};

TEST_F(StarfieldTest, WrapFoldsXAndYIntoTheBox) {
  const struct {
    std::int16_t in, out;
  } cases[] = {{8192, -8192}, {-8193, 8191}, {32767, -1}, {-32767, 1}, {8191, 8191}, {0, 0}};
  for (const auto& c : cases) {
    Star& s = Place(c.in, c.in, 4000);
    field.MoveStar(s, 1);
    EXPECT_EQ(s.X, c.out) << c.in;
    EXPECT_EQ(s.Y, c.out) << c.in;
  }
}

TEST_F(StarfieldTest, ProjectionTruncatesTowardZeroAndStoresOffScreenPositions) {
  const struct {
    std::int16_t x, y, z;
    std::int16_t sx, sy;
  } cases[] = {
      {-1, -1, 600, 160, 100},     // d = 2: -1 / 2 is 0, not -1
      {319, 0, 256, 479, 100},     // d = 1: stored, off the screen
      {-700, 300, 2560, 90, 130},  // d = 10
      {8191, -8192, 15756, 294, -34},
  };
  for (const auto& c : cases) {
    Star& s = Place(c.x, c.y, c.z);
    field.MoveStar(s, 1);
    EXPECT_EQ(s.ScreenX, c.sx) << c.x << "," << c.z;
    EXPECT_EQ(s.ScreenY, c.sy) << c.y << "," << c.z;
  }
  // Nothing off the screen was drawn.
  int drawn = 0;
  for (auto b : display.frame()) drawn += b != 0;
  EXPECT_EQ(drawn, 2);  // the first and third cases are on the screen
}

TEST_F(StarfieldTest, ColourFallsWithDepth) {
  const struct {
    std::int16_t z;
    std::uint8_t colour;
  } cases[] = {{256, 31},   {1023, 31},  {1024, 30}, {8191, 24},
               {15359, 17}, {15360, 16}, {15756, 16}};
  for (const auto& c : cases) {
    display.frame().fill(0);
    Star& s = Place(0, 0, c.z);
    field.MoveStar(s, 1);
    EXPECT_EQ(At(160, 100), c.colour) << c.z;
  }
}

TEST_F(StarfieldTest, StarsLeavingTheDepthRangeRespawnInTheOppositeBand) {
  const struct {
    std::int16_t z;
    std::int16_t zoom;
    int low, high;  // the band the new Z lies in
  } cases[] = {
      {355, 100, 14500, 15755},  // 255 after the advance: too near
      {15657, -100, 256, 511},   // 15757: too far
      {356, 100, 256, 256},      // exactly 256: stays
      {15656, -100, 15756, 15756},
  };
  for (const auto& c : cases) {
    field.motion.ZoomStep = c.zoom;
    for (int trial = 0; trial < 50; ++trial) {
      Star& s = Place(100, 100, c.z);
      field.MoveStar(s, 1);
      EXPECT_GE(s.Z, c.low) << c.z;
      EXPECT_LE(s.Z, c.high) << c.z;
      if (c.low == c.high) {
        EXPECT_EQ(s.X, 100) << "a star in range keeps its place";
      }
    }
  }
}

TEST_F(StarfieldTest, StarsNeverTouchPixelsOfColour32OrMore) {
  Star& s = field.star(1);
  s = Star{0, 0, 2560, 10, 10};
  vga.PutPixel(10, 10, 32);     // the old position is covered: not erased
  vga.PutPixel(160, 100, 200);  // the new position is covered: not drawn
  field.MoveStar(s, 1);
  EXPECT_EQ(At(10, 10), 32);
  EXPECT_EQ(At(160, 100), 200);

  // Over background colours 0..31 a star erases and draws.
  vga.PutPixel(160, 100, 5);
  s.ScreenX = 10;
  s.ScreenY = 10;
  vga.PutPixel(10, 10, 17);
  field.MoveStar(s, 1);
  EXPECT_EQ(At(10, 10), 0);
  EXPECT_EQ(At(160, 100), 29);
}

TEST_F(StarfieldTest, AHigherNumberedStarCanEraseALowerOnesPixelInTheSameFrame) {
  for (int n = 3; n <= Starfield::kStarCount; ++n) field.star(n) = Star{0, 8000, 4000, -1, -1};
  field.star(1) = Star{0, 0, 4000, -1, -1};    // drawn at (160, 100)
  field.star(2) = Star{0, 0, 4000, 160, 100};  // was there: erases it
  field.StarFrame();
  // Star 2 drew itself again at the same place afterwards.
  EXPECT_EQ(At(160, 100), 28);
  field.star(2) = Star{3000, 0, 4000, 160, 100};  // now it moves away
  field.star(1).ScreenX = -1;
  field.StarFrame();
  EXPECT_EQ(At(160, 100), 0) << "star 1's pixel is missing for this frame";
}

TEST_F(StarfieldTest, WithoutZoomOrTurnEveryStarRedrawsOnItsOwnPixel) {
  for (int n = 1; n <= Starfield::kStarCount; ++n) field.SpawnStar(n);
  field.StarFrame();  // folds and projects the fresh stars
  field.motion.ZoomStep = 0;
  const auto before = field.Stars;
  const auto picture = display.frame();
  field.StarFrame();
  for (std::size_t n = 0; n < field.Stars.size(); ++n) {
    EXPECT_EQ(field.Stars[n].ScreenX, before[n].ScreenX);
    EXPECT_EQ(field.Stars[n].ScreenY, before[n].ScreenY);
  }
  EXPECT_EQ(display.frame(), picture);
}

TEST_F(StarfieldTest, TurnsUseArithmeticShiftsOnThePreviousValues) {
  field.motion.RotateY = true;
  field.motion.SinY = 640;
  field.motion.CosY = 32754;
  Star& s = Place(1000, 0, 1000);
  field.MoveStar(s, 1);
  EXPECT_EQ(s.X, 1019);  // (1000 * 32754 + 1000 * 640) >> 15
  EXPECT_EQ(s.Z, 980);   // (1000 * 32754 - 1000 * 640) >> 15
  Star& t = Place(-1000, 0, 1000);
  field.MoveStar(t, 1);
  EXPECT_EQ(t.X, -981);  // -32114000 >> 15 rounds toward minus infinity
  EXPECT_EQ(t.Z, 1019);

  field.motion.RotateY = false;
  field.motion.RotateX = true;
  field.motion.SinX = -740;
  field.motion.CosX = 32749;
  Star& u = Place(0, 2000, 3000);
  field.MoveStar(u, 1);
  EXPECT_EQ(u.Y, (2000 * 32749 + 3000 * -740) >> 15);
  EXPECT_EQ(u.Z, (3000 * 32749 - 2000 * -740) >> 15);
}

TEST_F(StarfieldTest, TheSameSeedSpawnsTheSameField) {
  platform::Random a(12345);
  platform::Random b(12345);
  Starfield fa(vga, a);
  Starfield fb(vga, b);
  for (int n = 1; n <= Starfield::kStarCount; ++n) {
    fa.SpawnStar(n);
    fb.SpawnStar(n);
  }
  for (int n = 1; n <= Starfield::kStarCount; ++n) {
    ASSERT_EQ(fa.star(n).X, fb.star(n).X);
    ASSERT_EQ(fa.star(n).Z, fb.star(n).Z);
  }
  // Pinned so that a change of generator shows: these are the first star's
  // coordinates for seed 12345 on every platform.
  EXPECT_EQ(fa.star(1).X, -7514);
  EXPECT_EQ(fa.star(1).Y, -13805);
  EXPECT_EQ(fa.star(1).Z, 1531);
  EXPECT_EQ(fa.star(1).ScreenX, 160);
  EXPECT_EQ(fa.star(1).ScreenY, 100);
}

TEST_F(StarfieldTest, SpawnedStarsCoverTheirRanges) {
  int min_x = 0, max_x = 0, min_z = 99999, max_z = 0;
  for (int n = 1; n <= Starfield::kStarCount; ++n) {
    field.SpawnStar(n);
    const Star& s = field.star(n);
    min_x = std::min<int>(min_x, s.X);
    max_x = std::max<int>(max_x, s.X);
    min_z = std::min<int>(min_z, s.Z);
    max_z = std::max<int>(max_z, s.Z);
  }
  EXPECT_GE(min_x, -32767);
  EXPECT_LT(min_x, -32000);
  EXPECT_LE(max_x, 32767);
  EXPECT_GT(max_x, 32000);
  EXPECT_GE(min_z, 256);
  EXPECT_LT(min_z, 300);
  EXPECT_LE(max_z, 16255);
  EXPECT_GT(max_z, 16200);
}

}  // namespace
}  // namespace moonform
