// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <span>

#include "platform/display.h"
#include "platform/text_screen.h"

namespace moonform::textmode {

// The PC's colour text mode as a VGA shows it: 80 x 25 cells of 8 x 16
// pixels, 640 x 400 in all, each pixel one of the sixteen text colours.
inline constexpr int kCellWidth = 8;
inline constexpr int kCellHeight = 16;
inline constexpr int kPictureWidth = platform::kTextColumns * kCellWidth;
inline constexpr int kPictureHeight = platform::kTextRows * kCellHeight;
inline constexpr std::size_t kPictureBytes =
    static_cast<std::size_t>(kPictureWidth) * kPictureHeight;

// The VGA blinks the cursor by its frame counter: 16 frames shown, 16 not.
inline constexpr int kBlinkFrames = 16;

// Whether the cursor is shown in frame `frame` (counted from 0, the first
// frame of text mode, in which it is shown).
constexpr bool CursorBlinkOn(std::int64_t frame) {
  return (frame / kBlinkFrames) % 2 == 0;
}

// The scan lines of a 16-line cell that a cursor covers, first to last.
struct CursorLines {
  bool visible = false;
  int first = 0;
  int last = 0;
  friend bool operator==(const CursorLines&, const CursorLines&) = default;
};

// The lines a VGA shows for the cursor shape a program set through the video
// BIOS (`TextScreen::cursor_start`, `cursor_end`). Shapes given in the
// 8-line cell of the older adapters are carried over as the VGA BIOS does: a
// short cursor at the bottom (start 5, end 6, and the mode's own 6, 7) shows
// as the underline on lines 13 and 14; one from near the top to the bottom
// as a block down to line 15, one from the middle as the lower half; one
// that ends by line 3 stays at the top. A hidden cursor, or one whose start
// lies below its end, shows nothing.
CursorLines CursorScanLines(const platform::TextScreen& screen);

// The text colours 0..15 as the picture's palette indices show them: the first
// sixteen entries of the VGA's default palette. The palette to present a text
// picture through.
const platform::Palette& TextPalette();

// Draws `screen` into `picture`, one palette index (0..15) a pixel, row by
// row, `screen.columns()` x 8 by `screen.rows()` x 16 pixels (640 x 400 for
// 80 x 25): each cell's glyph in its colour on black, and the cursor, when
// `cursor_on` says this is a shown phase of its blink and its shape is
// visible, as its scan lines lit in the colour of the cell it stands on.
// `picture` must hold exactly that many bytes.
void RenderTextScreen(const platform::TextScreen& screen, bool cursor_on,
                      std::span<std::uint8_t> picture);

}  // namespace moonform::textmode
