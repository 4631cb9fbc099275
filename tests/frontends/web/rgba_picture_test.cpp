// SPDX-License-Identifier: GPL-2.0-or-later
#include "web/rgba_picture.h"

#include <gtest/gtest.h>

#include <vector>

namespace moonform::web {
namespace {

// Each pixel through its own palette entry, the components in the canvas's
// order and widened from 6 to 8 bits; only the visible 64,000 bytes count.
TEST(RgbaPicture, ConvertsThroughThePaletteInCanvasOrder) {
  platform::FrameBuffer frame{};
  platform::Palette palette{};
  palette[0] = {0, 0, 0};
  palette[7] = {63, 21, 0};
  palette[200] = {1, 32, 62};
  frame[0] = 7;
  frame[319] = 200;  // the end of the top row
  frame[320] = 7;    // the start of the next
  frame[63999] = 200;
  frame[64000] = 7;  // past the visible screen

  std::vector<std::uint8_t> rgba(kRgbaPictureBytes + 4, 0xEE);
  FrameToRgba(frame, palette, rgba.data());

  const auto pixel = [&](std::size_t p) {
    return std::vector<int>(rgba.data() + 4 * p, rgba.data() + 4 * p + 4);
  };
  EXPECT_EQ(pixel(0), (std::vector<int>{255, 85, 0, 255}));
  EXPECT_EQ(pixel(1), (std::vector<int>{0, 0, 0, 255}));
  EXPECT_EQ(pixel(319), (std::vector<int>{4, 130, 251, 255}));
  EXPECT_EQ(pixel(320), (std::vector<int>{255, 85, 0, 255}));
  EXPECT_EQ(pixel(63999), (std::vector<int>{4, 130, 251, 255}));
  // Nothing is written past the picture.
  EXPECT_EQ(pixel(64000), (std::vector<int>{0xEE, 0xEE, 0xEE, 0xEE}));
}

}  // namespace
}  // namespace moonform::web
