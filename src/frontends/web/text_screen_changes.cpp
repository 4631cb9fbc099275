// SPDX-License-Identifier: GPL-2.0-or-later
#include "web/text_screen_changes.h"

namespace moonform::web {

// Gathers the screen's notifications into one changed flag per row and one for the cursor, which
// `TakeRow` and `TakeCursor` hand out and clear. Every flag starts true, so the first pass takes
// the whole screen. A restore and a delay also call `on_delay_` if one is set, which is where a
// redraw can collect the flags.
TextScreenChanges::TextScreenChanges(platform::TextScreen& screen, std::function<void()> on_delay)
    : on_delay_(std::move(on_delay)),
      rows_(static_cast<std::size_t>(screen.rows()), true),
      subscription_(screen.Subscribe(*this)) {}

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

void TextScreenChanges::OnRestore(const platform::TextScreen&) {
  // Marked before the callback runs, so a redraw made inside it already finds every row changed.
  MarkAll();
  if (on_delay_) on_delay_();
}

void TextScreenChanges::OnWrite(const platform::TextScreen&, int, int y) {
  rows_[static_cast<std::size_t>(y)] = true;
  cursor_ = true;
}

void TextScreenChanges::OnNewLine(const platform::TextScreen& screen, int y) {
  // On the bottom row the whole screen scrolls up once this call returns.
  if (y == screen.rows() - 1) {
    // With 25 rows, a new line at y = 24 moves every row's content, so all are marked; at y = 10
    // only row 10 is.
    MarkAll();
  } else {
    rows_[static_cast<std::size_t>(y)] = true;
  }
  cursor_ = true;
}

void TextScreenChanges::OnCursorMoved(const platform::TextScreen&, int, int) {
  cursor_ = true;
}

void TextScreenChanges::OnCursorShape(const platform::TextScreen&) {
  cursor_ = true;
}

void TextScreenChanges::OnDelay(const platform::TextScreen&, int) {
  if (on_delay_) on_delay_();
}

}  // namespace moonform::web
