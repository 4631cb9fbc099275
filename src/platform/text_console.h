// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>

namespace moonform::platform {

// The text console the show returns to at the end: a screen of character
// cells (code page 437) with a foreground colour each and a cursor. The
// closing screen is its only user; all of it runs after graphics have ended.
// Positions are 0-based: column 0 is the left edge, row 0 the top row.
class TextConsole {
 public:
  virtual ~TextConsole() = default;

  // Back to the text mode found at start: the screen is cleared, the cursor
  // stands in the top left corner, visible in the mode's own shape, and the
  // colour is the one found at start.
  virtual void RestoreTextMode() = 0;
  // Foreground colour 0..15 for the characters written from now on; the
  // background stays as it is.
  virtual void SetColour(std::uint8_t colour) = 0;
  // Cursor position.
  virtual int CursorX() const = 0;
  virtual int CursorY() const = 0;
  // Moves the cursor; a position off the screen is ignored.
  virtual void GotoXY(int x, int y) = 0;
  // Writes one code-page-437 character at the cursor in the current colour and
  // moves the cursor on, to the start of the next row after the last column.
  // Every byte is a glyph: none of them is a control character.
  virtual void WriteChar(std::uint8_t ch) = 0;
  // Moves the cursor to the start of the next row; on the bottom row the
  // screen scrolls up one row instead.
  virtual void EndLine() = 0;
  // The cursor shape as the video BIOS takes it: start and end scan line of
  // the cell, counted 0..7 from the top; bit 5 of `start` hides the cursor.
  virtual void SetCursorShape(std::uint8_t start, std::uint8_t end) = 0;
  // Waits `ms` milliseconds (virtual time in headless runs).
  virtual void Delay(int ms) = 0;
};

}  // namespace moonform::platform
