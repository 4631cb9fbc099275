// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/text_screen.h"

#include <algorithm>

namespace moonform::platform {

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
  if (observer_) observer_->OnRestore(*this);
}

void TextScreen::GotoXY(int x, int y) {
  if (x < 0 || x >= columns_ || y < 0 || y >= rows_) return;
  const int from_x = x_;
  const int from_y = y_;
  x_ = x;
  y_ = y;
  if (observer_) observer_->OnCursorMoved(*this, from_x, from_y);
}

void TextScreen::WriteChar(std::uint8_t ch) {
  cells_[y_ * columns_ + x_] = TextCell{ch, colour_};
  if (observer_) observer_->OnWrite(*this, x_, y_);
  if (++x_ == columns_) NewLine();
}

void TextScreen::EndLine() {
  NewLine();
}

void TextScreen::NewLine() {
  if (observer_) observer_->OnNewLine(*this, y_);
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
  if (observer_) observer_->OnCursorShape(*this);
}

bool TextScreen::CursorVisible() const {
  if (cursor_start_ & 0x20) return false;
  return (cursor_start_ & 0x1F) <= (cursor_end_ & 0x1F);
}

void TextScreen::Delay(int ms) {
  if (observer_) observer_->OnDelay(*this, ms);
  if (ms > 0) clock_.SleepFor(static_cast<std::int64_t>(ms) * 1'000'000);
}

TextScreenChanges::TextScreenChanges(TextScreen& screen, std::function<void()> on_delay)
    : screen_(screen),
      on_delay_(std::move(on_delay)),
      rows_(static_cast<std::size_t>(screen.rows()), true) {
  screen_.SetObserver(this);
}

TextScreenChanges::~TextScreenChanges() {
  screen_.SetObserver(nullptr);
}

bool TextScreenChanges::TakeRow(int y) {
  const bool changed = rows_[static_cast<std::size_t>(y)];
  rows_[static_cast<std::size_t>(y)] = false;
  return changed;
}

bool TextScreenChanges::TakeCursor() {
  const bool changed = cursor_;
  cursor_ = false;
  return changed;
}

void TextScreenChanges::MarkAll() {
  rows_.assign(rows_.size(), true);
  cursor_ = true;
}

void TextScreenChanges::OnRestore(const TextScreen&) {
  MarkAll();
  if (on_delay_) on_delay_();
}

void TextScreenChanges::OnWrite(const TextScreen&, int, int y) {
  rows_[static_cast<std::size_t>(y)] = true;
  cursor_ = true;
}

void TextScreenChanges::OnNewLine(const TextScreen& screen, int y) {
  // On the bottom row the whole screen scrolls up once this call returns.
  if (y == screen.rows() - 1) {
    MarkAll();
  } else {
    rows_[static_cast<std::size_t>(y)] = true;
  }
  cursor_ = true;
}

void TextScreenChanges::OnCursorMoved(const TextScreen&, int, int) {
  cursor_ = true;
}

void TextScreenChanges::OnCursorShape(const TextScreen&) {
  cursor_ = true;
}

void TextScreenChanges::OnDelay(const TextScreen&, int) {
  if (on_delay_) on_delay_();
}

}  // namespace moonform::platform
