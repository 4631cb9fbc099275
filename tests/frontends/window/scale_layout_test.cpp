// SPDX-License-Identifier: GPL-2.0-or-later
#include "window/scale_layout.h"

#include <gtest/gtest.h>

namespace moonform::window {
namespace {

struct LayoutCase {
  int width;
  int height;
  cli::Aspect aspect;
  ScaleLayout layout;  // x, y, width, height, prescale x, prescale y
};

const LayoutCase kCases[] = {
    // 4:3: each pixel 1.2 times as tall as wide.
    {640, 480, cli::Aspect::kVga, {0, 0, 640, 480, 2, 3}},
    {1280, 960, cli::Aspect::kVga, {0, 0, 1280, 960, 4, 5}},
    {1600, 1200, cli::Aspect::kVga, {0, 0, 1600, 1200, 5, 6}},  // exact: 5 x 6 blocks
    {1024, 768, cli::Aspect::kVga, {0, 0, 1024, 768, 4, 4}},
    {320, 240, cli::Aspect::kVga, {0, 0, 320, 240, 1, 2}},
    // Wider than 4:3: bars left and right only.
    {1920, 1080, cli::Aspect::kVga, {240, 0, 1440, 1080, 5, 6}},
    {1280, 800, cli::Aspect::kVga, {106, 0, 1067, 800, 4, 4}},
    // Taller than 4:3: bars above and below only.
    {800, 800, cli::Aspect::kVga, {0, 100, 800, 600, 3, 3}},
    {1280, 1024, cli::Aspect::kVga, {0, 32, 1280, 960, 4, 5}},
    // HiDPI drawables are sized in pixels: twice the window's units.
    {2048, 1536, cli::Aspect::kVga, {0, 0, 2048, 1536, 7, 8}},
    {3840, 2160, cli::Aspect::kVga, {480, 0, 2880, 2160, 9, 11}},
    // Smaller than the screen: the linear step shrinks the 1x picture.
    {200, 150, cli::Aspect::kVga, {0, 0, 200, 150, 1, 1}},
    {1, 1, cli::Aspect::kVga, {0, 0, 1, 1, 1, 1}},
    // Square pixels: the picture is 8:5.
    {640, 400, cli::Aspect::kSquare, {0, 0, 640, 400, 2, 2}},  // exact
    {1280, 800, cli::Aspect::kSquare, {0, 0, 1280, 800, 4, 4}},
    {1280, 960, cli::Aspect::kSquare, {0, 80, 1280, 800, 4, 4}},
    {1920, 1080, cli::Aspect::kSquare, {96, 0, 1728, 1080, 6, 6}},
    {1000, 700, cli::Aspect::kSquare, {0, 37, 1000, 625, 4, 4}},
    // No drawable at all (a minimised window).
    {0, 0, cli::Aspect::kVga, {0, 0, 0, 0, 1, 1}},
    {0, 480, cli::Aspect::kSquare, {0, 0, 0, 0, 1, 1}},
};

TEST(ComputeScaleLayout, FitsThePictureAndPicksWholePrescaleFactors) {
  for (const LayoutCase& c : kCases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) +
                 (c.aspect == cli::Aspect::kVga ? " vga" : " square"));
    EXPECT_EQ(ComputeScaleLayout(c.width, c.height, c.aspect), c.layout);
  }
}

TEST(ComputeScaleLayout, NeverLeavesTheDrawableAndOnlyShrinksInTheLinearStep) {
  for (int width = 1; width <= 2000; width += 37) {
    for (int height = 1; height <= 1500; height += 29) {
      for (cli::Aspect aspect : {cli::Aspect::kVga, cli::Aspect::kSquare}) {
        const ScaleLayout l = ComputeScaleLayout(width, height, aspect);
        ASSERT_GE(l.x, 0);
        ASSERT_GE(l.y, 0);
        ASSERT_LE(l.x + l.width, width);
        ASSERT_LE(l.y + l.height, height);
        // One side is full: bars only where the shape needs them.
        ASSERT_TRUE(l.width == width || l.height == height) << width << "x" << height;
        // The prescaled picture is at least the rectangle, less than one
        // block more.
        ASSERT_GE(320 * l.prescale_x, l.width);
        ASSERT_GE(200 * l.prescale_y, l.height);
        ASSERT_LT(320 * (l.prescale_x - 1), std::max(l.width, 320));
        ASSERT_LT(200 * (l.prescale_y - 1), std::max(l.height, 200));
      }
    }
  }
}

TEST(ScaleLayout, IsExactOnlyForWholeMultiples) {
  EXPECT_TRUE(ComputeScaleLayout(1600, 1200, cli::Aspect::kVga).exact());
  EXPECT_TRUE(ComputeScaleLayout(640, 400, cli::Aspect::kSquare).exact());
  EXPECT_FALSE(ComputeScaleLayout(1280, 960, cli::Aspect::kVga).exact());
  EXPECT_FALSE(ComputeScaleLayout(1000, 625, cli::Aspect::kSquare).exact());
}

}  // namespace
}  // namespace moonform::window
