// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>

namespace moonform {

// The columns a row of small-set glyphs reaches, relative to the first
// glyph's origin.
struct TextInk {
  int left = 0;
  int right = -1;
};

// The prompt band: the rows kBandTop to kBandBottom, which every prompt
// clears from column 0 up to (not including) kBandClearRight, and the exit
// sequence across the whole screen; it holds the question and the answer line.
inline constexpr int kBandTop = 80;
inline constexpr int kBandBottom = 150;
inline constexpr int kBandClearRight = 310;

// The prompt band and the menu's words: where their ink may go. A prompt is
// drawn five times, each copy one column further left, so its brightest copy
// starts 4 columns left of its start column.
inline constexpr int kPromptLeft = 0;
inline constexpr int kPromptRight = kBandClearRight - 1;
inline constexpr int kPromptPasses = 5;
// Between the arrows: the left one ends at column 121, the right one begins
// at 198.
inline constexpr int kMenuLeft = 122;
inline constexpr int kMenuRight = 197;
// The rows the menu's arrows may use: the band the prompts and the exit
// clear, short of its last row. A line at row y has its arrows on rows
// y - 1 .. y + 8.
inline constexpr int kMenuTop = kBandTop;
inline constexpr int kMenuBottom = kBandBottom - 1;
inline constexpr int kMenuPitch = 10;

// The start column that centres a prompt of ink `ink` (all five copies) on
// the screen.
std::int16_t CentredPromptStart(TextInk ink);
// The first glyph's column that centres a menu word of ink `ink` between the
// arrows.
std::int16_t CentredMenuStart(TextInk ink);
// The row of menu line `line` (1..lines) when the form gives none: lines 10
// rows apart, centred where the built-in menu stands (rows 100 to 140 for
// five lines) and moved up as far as needed to stay in the band.
std::int16_t MenuRow(int line, int lines);

}  // namespace moonform
