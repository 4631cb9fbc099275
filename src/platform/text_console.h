#pragma once

#include <cstdint>

namespace moonform::platform {

// The text console the show returns to at the end: a screen of character
// cells (code page 437) with a foreground colour each and a cursor. The
// closing screen is its only user; all of it runs after graphics have ended.
class TextConsole {
 public:
  virtual ~TextConsole() = default;

  // Back to the text mode found at start: the screen is cleared, the cursor
  // stands in the top left corner and the colour is the one found at start.
  virtual void RestoreTextMode() = 0;
  // Foreground colour 0..15 for the characters written from now on.
  virtual void SetColour(std::uint8_t colour) = 0;
  // Cursor position, 0-based column and row.
  virtual int CursorX() const = 0;
  virtual int CursorY() const = 0;
  virtual void GotoXY(int x, int y) = 0;
  // Writes one code-page-437 character at the cursor, which moves on.
  virtual void WriteChar(std::uint8_t ch) = 0;
  // Moves the cursor to the start of the next row, scrolling at the bottom.
  virtual void EndLine() = 0;
  // The cursor shape as the video BIOS takes it: start and end scan line; bit
  // 5 of `start` hides the cursor.
  virtual void SetCursorShape(std::uint8_t start, std::uint8_t end) = 0;
  // Waits `ms` milliseconds (virtual time in headless runs).
  virtual void Delay(int ms) = 0;
};

}  // namespace moonform::platform
