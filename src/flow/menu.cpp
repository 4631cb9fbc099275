// SPDX-License-Identifier: GPL-2.0-or-later
#include "flow/menu.h"

#include <cstddef>
#include <utility>
#include <vector>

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


void RoleMenu::Arrows(std::int16_t top, bool paint) {
  for (int r = 0; r < kArrowHeight; ++r) {
    for (int c = 0; c < kArrowWidth; ++c) {
      const std::uint8_t cell = Arrow[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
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
  const int lines = form_.MenuLines();
  std::vector<platform::ShownText> shown(static_cast<std::size_t>(lines));
  for (int line = 1; line <= lines; ++line) {
    const MenuWord& word = form_.MenuLine(line);
    platform::ShownText& text = shown[static_cast<std::size_t>(line - 1)];
    text.text = word.text;
    text.colour = kWordColour;
    std::size_t k = 0;
    for (char ch : word.text) {
      if (ch == ' ') continue;
      font_.DrawSmall(static_cast<std::uint8_t>(ch), word.x[k], word.y, kWordColour);
      font_.CoverSmall(static_cast<std::uint8_t>(ch), word.x[k], word.y, text);
      ++k;
    }
  }
  vga_.display().channel().TellMenu(MenuChoice, std::move(shown));

  const std::int16_t SelY = form_.MenuLine(MenuChoice).y;
  // A key moves the selection by one line at most, so the old arrows can only
  // be one line up or down; the lines are at least as far apart as the arrows
  // are high, so arrows of neighbouring lines never overlap. Beyond the first
  // and the last line the erase falls where a line would be, 10 rows on.
  const auto above = static_cast<std::int16_t>(MenuChoice > 1 ? form_.MenuLine(MenuChoice - 1).y
                                                              : SelY - 10);
  const auto below = static_cast<std::int16_t>(
      MenuChoice < lines ? form_.MenuLine(MenuChoice + 1).y : SelY + 10);
  Arrows(above, false);
  Arrows(below, false);
  Arrows(SelY, true);
}

}  // namespace moonform
