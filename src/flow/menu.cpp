// SPDX-License-Identifier: GPL-2.0-or-later
#include "flow/menu.h"

namespace moonform {

// Shaded from 52 at the rim to 235 along the middle row; rows 0 to 3 mirror
// rows 8 to 5. The shaft runs in rows 2 to 6 up to column 15, the head fills
// columns 16 to 21 with its point at column 21.
// clang-format off
constinit const RoleMenu::Sprite RoleMenu::Arrow{{
    {{  0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,  52,  78,  78,   0,   0,   0}},  // row 0
    {{  0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,  78, 130, 156,  78,   0,   0}},  // row 1
    {{  0,  52,  78,  78,  78,  78,  78,  78,  78,  78,  78,  78,  78,  78,  78,  78, 130, 182, 208, 156,  78,   0}},  // row 2
    {{ 52, 104, 156, 156, 156, 156, 156, 156, 156, 156, 156, 156, 156, 156, 156, 156, 182, 208, 235, 208, 156,  78}},  // row 3
    {{ 78, 156, 235, 235, 235, 235, 235, 235, 235, 235, 235, 235, 235, 235, 235, 235, 235, 235, 235, 235, 182, 104}},  // row 4
    {{ 52, 104, 156, 156, 156, 156, 156, 156, 156, 156, 156, 156, 156, 156, 156, 156, 182, 208, 235, 208, 156,  78}},  // row 5
    {{  0,  52,  78,  78,  78,  78,  78,  78,  78,  78,  78,  78,  78,  78,  78,  78, 130, 182, 208, 156,  78,   0}},  // row 6
    {{  0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,  78, 130, 156,  78,   0,   0}},  // row 7
    {{  0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,  52,  78,  78,   0,   0,   0}},  // row 8
}};

// The glyphs' columns are set by hand, not by a fixed advance: these are the
// positions that centre each word between the arrows.
constinit const std::array<RoleMenu::Word, 5> RoleMenu::Words{{
    {"coder",   100, {140, 148, 156, 164, 172}},            // line 1, Coder
    {"courier", 110, {134, 142, 151, 158, 166, 170, 178}},  // line 2, Courier
    {"writer",  120, {138, 147, 155, 159, 167, 175}},       // line 3, Writer
    {"distro",  130, {138, 146, 150, 159, 167, 175}},       // line 4, Distro
    {"leave",   140, {141, 149, 158, 166, 173}},            // line 5, Leave
}};
// clang-format on

void RoleMenu::Arrows(std::int16_t top, bool paint) {
  for (int r = 0; r < kArrowHeight; ++r) {
    for (int c = 0; c < kArrowWidth; ++c) {
      const std::uint8_t cell = Arrow[r][c];
      if (!paint && cell == 0) continue;
      const std::uint8_t colour = paint ? cell : 0;
      // The left arrow points right, at the words; the right arrow is its
      // mirror image about the screen's middle and sits one row higher.
      vga_.PutPixel(static_cast<std::int16_t>(100 + c), static_cast<std::int16_t>(top + r), colour);
      vga_.PutPixel(static_cast<std::int16_t>(219 - c), static_cast<std::int16_t>(top + r - 1),
                    colour);
    }
  }
}

void RoleMenu::DrawMenu(std::uint8_t MenuChoice) {
  for (const Word& word : Words)
    for (std::size_t i = 0; i < word.text.size(); ++i)
      font_.DrawSmall(static_cast<std::uint8_t>(word.text[i]), word.x[i], word.y, 255);

  const auto SelY = static_cast<std::int16_t>(90 + 10 * MenuChoice);
  // A key moves the selection by one line at most, so the old arrows can only
  // be one line up or down; arrows of neighbouring lines never overlap.
  Arrows(static_cast<std::int16_t>(SelY - 10), false);
  Arrows(static_cast<std::int16_t>(SelY + 10), false);
  Arrows(SelY, true);
}

}  // namespace moonform
