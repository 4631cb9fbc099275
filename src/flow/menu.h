// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <array>
#include <cstdint>

#include "form/form.h"
#include "gfx/font.h"
#include "gfx/vga.h"

namespace moonform {

// The role menu below the logo: the form's role words and its leave line in
// the small set, one per line, and a pair of shaded arrows, one on each side, pointing at the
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
  // The words' colour.
  static constexpr std::uint8_t kWordColour = 255;

  // The form's menu lines (its roles, then leave) must outlive the menu.
  RoleMenu(Vga& vga, const Font& font, const Form& form) : vga_(vga), font_(font), form_(form) {}

  // Draws the whole menu for line `MenuChoice` (1 to the form's last line):
  // every word in white, then the arrows of the neighbouring lines erased and
  // this line's arrows painted box and all. Each call repaints the same
  // words, so a redraw without a move changes nothing visible. The display's
  // channel is told the words and the line selected.
  void DrawMenu(std::uint8_t MenuChoice);

 private:
  // Sets every pixel of the left arrow's box with its top-left corner at
  // (100, top) and of the mirrored right arrow's box one row higher: to the
  // sprite's own values when `paint`, or only the arrow's non-empty cells to
  // 0 when not.
  void Arrows(std::int16_t top, bool paint);

  Vga& vga_;
  const Font& font_;
  const Form& form_;
};

}  // namespace moonform
