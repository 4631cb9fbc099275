// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/text_screen.h"

#include <algorithm>

namespace moonform::platform {

// Keeps the screen as one array of cells, row after row: with 80 columns, cell (2, 1) is at index
// 82. Writing, moving the cursor, reshaping it, restoring and delaying each notify observers, who
// read the screen back through the reference they get. Two notices come early: a write is told
// before the cursor advances, a new line before the row changes or scrolls.
TextScreen::TextScreen(Clock& clock, int columns, int rows)
    : clock_(clock),
      columns_(columns),
      rows_(rows),
      cells_(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows)) {}

void TextScreen::Clear() {
  std::fill(cells_.begin(), cells_.end(), TextCell{' ', kStartColour});
}

void TextScreen::RestoreTextMode() {
  Clear();
  x_ = 0;
  y_ = 0;
  colour_ = kStartColour;
  cursor_start_ = kModeCursorStart;
  cursor_end_ = kModeCursorEnd;
  observers_.Tell([this](TextScreenObserver& o) { o.OnRestore(*this); });
}

void TextScreen::GotoXY(int x, int y) {
  if (x < 0 || x >= columns_ || y < 0 || y >= rows_) return;
  const int from_x = x_;
  const int from_y = y_;
  x_ = x;
  y_ = y;
  observers_.Tell([&](TextScreenObserver& o) { o.OnCursorMoved(*this, from_x, from_y); });
}

void TextScreen::WriteChar(std::uint8_t ch) {
  cells_[CellIndex(x_, y_)] = TextCell{ch, colour_};
  observers_.Tell([this](TextScreenObserver& o) { o.OnWrite(*this, x_, y_); });
  // After column 79 of 80, `x_` becomes 80 and `NewLine` sets it to 0 at once, so the next write
  // again indexes a cell on the screen.
  if (++x_ == columns_) NewLine();
}

void TextScreen::EndLine() {
  NewLine();
}

void TextScreen::NewLine() {
  observers_.Tell([this](TextScreenObserver& o) { o.OnNewLine(*this, y_); });
  x_ = 0;
  if (y_ + 1 < rows_) {
    ++y_;
    return;
  }
  // The bottom row: everything moves up one row and the new bottom row is
  // blank in the current colour, as the BIOS scrolls.
  std::move(cells_.begin() + columns_, cells_.end(), cells_.begin());
  std::fill(cells_.end() - columns_, cells_.end(), TextCell{' ', colour_});
}

void TextScreen::SetCursorShape(std::uint8_t start, std::uint8_t end) {
  cursor_start_ = start;
  cursor_end_ = end;
  observers_.Tell([this](TextScreenObserver& o) { o.OnCursorShape(*this); });
}

bool TextScreen::CursorVisible() const {
  if (cursor_start_ & 0x20) return false;
  return (cursor_start_ & 0x1F) <= (cursor_end_ & 0x1F);
}

void TextScreen::Delay(int ms) {
  observers_.Tell([&](TextScreenObserver& o) { o.OnDelay(*this, ms); });
  // Widened before multiplying: 3000 ms gives 3,000,000,000, too large for a 32-bit int.
  if (ms > 0) clock_.SleepFor(static_cast<std::int64_t>(ms) * 1'000'000);
}

}  // namespace moonform::platform
