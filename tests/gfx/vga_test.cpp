// SPDX-License-Identifier: GPL-2.0-or-later
#include "gfx/vga.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "support/fakes.h"

namespace moonform {
namespace {

using Points = std::vector<std::pair<int, int>>;

// Each test draws through `vga` and reads the result back from `display`, the screen it was built
// on. `display` has to stay declared before `vga`, because members are constructed in declaration
// order. The frame holds more bytes than the 320 x 200 visible ones, so a test about hidden bytes
// must index `frame()` itself.
class VgaTest : public ::testing::Test {
 protected:
  // The byte of the visible pixel (x, y).
  std::uint8_t At(int x, int y) const {
    // No wrapping here: x must be 0..319 and y 0..199. (319, 199) gives 63999.
    return display.frame()[static_cast<std::size_t>(320 * y + x)];
  }

  // The visible pixels of colour `c`, in screen order.
  std::set<std::pair<int, int>> PixelsOf(std::uint8_t c) const {
    std::set<std::pair<int, int>> s;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x)
        if (At(x, y) == c) s.insert({x, y});
    return s;
  }

  testing::TestDisplay display;
  testing::NullConsole console;
  Vga vga{display};
};

struct LineCase {
  std::int16_t x1, y1, x2, y2;
  Points pixels;
};

TEST_F(VgaTest, LinePlotsTheWorkedResults) {
  // Both end points are plotted exactly, while the pixels between follow the stepping and may lag.
  // On the diagonal to (6, 6), x = 5 is still on row 4 and the last pixel jumps to row 6, so (6,
  // 5) stays blank.
  const LineCase cases[] = {
      {0, 0, 6, 0, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}}},
      {0, 0, 0, 6, {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6}}},
      {0, 0, 6, 6, {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 4}, {6, 6}}},
      {0, 6, 6, 0, {{6, 0}, {5, 0}, {4, 1}, {3, 2}, {2, 3}, {1, 4}, {0, 6}}},
      {6, 0, 0, 6, {{6, 0}, {5, 0}, {4, 1}, {3, 2}, {2, 3}, {1, 4}, {0, 6}}},
      {0, 0, 6, 3, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}, {6, 3}}},
      {0, 0, 6, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}}},
      {0, 0, 1, 6, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}}},
      {3, 0, 0, 6, {{3, 0}, {3, 1}, {2, 2}, {2, 3}, {1, 4}, {1, 5}, {0, 6}}},
      {0, 0, 1, 0, {{0, 0}, {1, 0}}},
      {5, 5, 5, 5, {{5, 5}}},
  };
  for (const LineCase& c : cases) {
    display.frame().fill(0);
    vga.Line(c.x1, c.y1, c.x2, c.y2, 15);
    // Compared as sets, so plotting order and repeated plots don't matter, but a missing or extra
    // visible pixel fails.
    const std::set<std::pair<int, int>> want(c.pixels.begin(), c.pixels.end());
    EXPECT_EQ(PixelsOf(15), want) << "Line(" << c.x1 << "," << c.y1 << "," << c.x2 << "," << c.y2
                                  << ")";
    // The reverse line plots the same pixels.
    display.frame().fill(0);
    vga.Line(c.x2, c.y2, c.x1, c.y1, 15);
    EXPECT_EQ(PixelsOf(15), want) << "reversed";
  }
}

TEST_F(VgaTest, PixelAddressesWrapIn16Bits) {
  struct Case {
    int x, y;
    std::size_t offset;
  };
  // The offset is 320 * y + x modulo 65536. For (64, 205) that is 65664 - 65536 = 128; for (0, -1)
  // it is 65536 - 320 = 65216.
  const Case cases[] = {
      {319, 199, 63999},  // last visible byte
      {-1, 5, 1599},      // shows at (319, 4)
      {0, 200, 64000},    // hidden tail
      {64, 205, 128},     // wraps to the top: (128, 0)
      {0, -1, 65216},     // negative y wraps into the tail
      {320, 0, 320},      // first pixel of the next row
  };
  for (const Case& c : cases) {
    display.frame().fill(0);
    vga.PutPixel(static_cast<std::int16_t>(c.x), static_cast<std::int16_t>(c.y), 15);
    EXPECT_EQ(display.frame()[c.offset], 15) << c.x << "," << c.y;
    // GetPixel has to wrap the same way as PutPixel to find the byte again.
    EXPECT_EQ(vga.GetPixel(static_cast<std::int16_t>(c.x), static_cast<std::int16_t>(c.y)), 15);
    // Counts over the whole frame, as PixelsOf would miss a stray write in the hidden tail.
    int set = 0;
    for (auto b : display.frame()) set += b == 15;
    EXPECT_EQ(set, 1);
  }
  display.frame().fill(0);
  vga.PutPixel(0, 200, 15);
  EXPECT_TRUE(PixelsOf(15).empty()) << "the hidden tail is never shown";
}

TEST_F(VgaTest, BarFillsLeftInclusiveRightExclusiveRows) {
  struct Case {
    std::int16_t x1, y1, x2, y2;
    int expected_pixels;
    std::pair<int, int> inside, outside;
  };
  // The right column x2 is left out but the bottom row y2 is drawn: (10, 20) to (17, 27) covers
  // columns 10..16 and rows 20..27, 7 * 8 = 56 pixels.
  const Case cases[] = {
      {0, 80, 320, 150, 320 * 71, {0, 80}, {0, 79}},
      {0, 80, 310, 150, 310 * 71, {309, 150}, {310, 150}},
      {10, 20, 17, 27, 7 * 8, {16, 27}, {17, 27}},
      {10, 20, 10, 30, 0, {-1, -1}, {10, 20}},  // x2 = x1: nothing
      {10, 30, 20, 20, 0, {-1, -1}, {10, 30}},  // y1 > y2: nothing
  };
  for (const Case& c : cases) {
    display.frame().fill(0);
    vga.Bar(c.x1, c.y1, c.x2, c.y2, 15);
    EXPECT_EQ(static_cast<int>(PixelsOf(15).size()), c.expected_pixels) << c.x1 << "," << c.y1;
    // A negative x marks a case that draws nothing; At(-1, -1) would index outside the frame.
    if (c.inside.first >= 0) {
      EXPECT_EQ(At(c.inside.first, c.inside.second), 15);
    }
    EXPECT_EQ(At(c.outside.first, c.outside.second), 0);
  }
  // A run past column 319 goes on at the left of the next row.
  display.frame().fill(0);
  // Ten pixels from offset 315: five end row 0, and offsets 320..324 are columns 0..4 of row 1.
  vga.Bar(315, 0, 325, 0, 15);
  EXPECT_EQ(display.frame()[319], 15);
  EXPECT_EQ(display.frame()[320 + 4], 15);
  EXPECT_EQ(display.frame()[320 + 5], 0);
}

TEST_F(VgaTest, FadeStepDarkensEachComponentByOneDownToBlack) {
  vga.SetRGB(7, 63, 0, 1);
  vga.FadeStep(7, 7);
  EXPECT_EQ(vga.GetRGB(7), (platform::Rgb6{62, 0, 0}));
  // Red needs 62 more steps to reach 0; the remaining 8 show that a component stays there instead
  // of wrapping round.
  for (int i = 0; i < 70; ++i) vga.FadeStep(0, 255);
  EXPECT_EQ(vga.GetRGB(7), (platform::Rgb6{0, 0, 0}));

  vga.SetRGB(3, 10, 10, 10);
  vga.FadeStep(4, 3);  // first > last: nothing
  EXPECT_EQ(vga.GetRGB(3), (platform::Rgb6{10, 10, 10}));
  vga.FadeStep(259, 259);  // entry numbers are taken modulo 256
  EXPECT_EQ(vga.GetRGB(3), (platform::Rgb6{9, 9, 9}));
}

TEST_F(VgaTest, ModeSwitchClearsTheWindowAndLoadsTheDefaultPalette) {
  // A non-zero fill, so that the check below can tell a cleared window from an untouched one.
  display.frame().fill(7);
  vga.SetMode13h();
  for (auto b : display.frame()) ASSERT_EQ(b, 0);
  const platform::Palette& p = display.palette();
  EXPECT_EQ(p[0], (platform::Rgb6{0, 0, 0}));
  EXPECT_EQ(p[1], (platform::Rgb6{0, 0, 42}));
  EXPECT_EQ(p[6], (platform::Rgb6{42, 21, 0}));
  EXPECT_EQ(p[15], (platform::Rgb6{63, 63, 63}));
  // The grey ramp of entries 16..31, with equal red, green and blue: entry 21 is ramp[5], so {17,
  // 17, 17}.
  const int ramp[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  for (std::size_t i = 0; i < 16; ++i) {
    const auto v = static_cast<std::uint8_t>(ramp[i]);
    EXPECT_EQ(p[16 + i], (platform::Rgb6{v, v, v})) << 16 + i;
  }
  // Samples from the colour entries: 32, 56 and 104 are blue at full strength, paler and darker,
  // and 247 and 248 mark the step from a colour to black.
  EXPECT_EQ(p[32], (platform::Rgb6{0, 0, 63}));
  EXPECT_EQ(p[40], (platform::Rgb6{63, 0, 0}));
  EXPECT_EQ(p[44], (platform::Rgb6{63, 63, 0}));
  EXPECT_EQ(p[56], (platform::Rgb6{31, 31, 63}));
  EXPECT_EQ(p[104], (platform::Rgb6{0, 0, 28}));
  EXPECT_EQ(p[247], (platform::Rgb6{11, 12, 16}));
  EXPECT_EQ(p[248], (platform::Rgb6{0, 0, 0}));
}

}  // namespace
}  // namespace moonform
