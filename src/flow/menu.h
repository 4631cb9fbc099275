// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "gfx/font.h"
#include "gfx/vga.h"

namespace moonform {

// The role menu below the logo: the five role words in the small set, one per
// line, and a pair of shaded arrows, one on each side, pointing at the
// selected line. The show calls `DrawMenu` once at start-up and again for
// every key character its menu loop reads other than a blank.
class RoleMenu {
 public:
  // The selector sprite, 22 columns by 9 rows of palette indices, pointing
  // right; 0 is an empty cell, which is painted 0 as well.
  static constexpr int kArrowWidth = 22;
  static constexpr int kArrowHeight = 9;
  using Sprite = std::array<std::array<std::uint8_t, kArrowWidth>, kArrowHeight>;
  static const Sprite Arrow;

  // One menu line: its word, the row of its glyphs' origins and each glyph's
  // column.
  struct Word {
    std::string_view text;
    std::int16_t y;
    std::array<std::int16_t, 7> x;
  };
  static const std::array<Word, 5> Words;

  RoleMenu(Vga& vga, const Font& font) : vga_(vga), font_(font) {}

  // Draws the whole menu for line `MenuChoice` (1..5): the five words in
  // white, then the arrows of the neighbouring lines erased and this line's
  // arrows painted box and all. Each call repaints the same words, so a
  // redraw without a move changes nothing visible.
  void DrawMenu(std::uint8_t MenuChoice);

 private:
  // Sets every pixel of the left arrow's box with its top-left corner at
  // (100, top) and of the mirrored right arrow's box one row higher: to the
  // sprite's own values when `paint`, or only the arrow's non-empty cells to
  // 0 when not.
  void Arrows(std::int16_t top, bool paint);

  Vga& vga_;
  const Font& font_;
};

}  // namespace moonform
