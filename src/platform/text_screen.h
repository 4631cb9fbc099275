// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/clock.h"
#include "platform/subscribers.h"
#include "platform/text_console.h"

namespace moonform::platform {

// The colour text mode's screen: 80 columns by 25 rows.
inline constexpr int kTextColumns = 80;
inline constexpr int kTextRows = 25;

// One character cell: a code-page-437 character and its foreground colour.
struct TextCell {
  std::uint8_t ch = ' ';
  std::uint8_t fg = 7;
  friend bool operator==(const TextCell&, const TextCell&) = default;
};

class TextScreen;

// Told of every change to a `TextScreen`, right after the screen has made it,
// so a front-end can mirror the screen on a real terminal. The screen can be
// read from every call. All calls come from the thread that drives the
// console. An observer overrides only the calls it uses.
class TextScreenObserver {
 public:
  virtual ~TextScreenObserver() = default;

  // The screen was cleared by `RestoreTextMode`.
  virtual void OnRestore(const TextScreen&) {}
  // Cell (x, y) was written. The cursor has not moved on yet: it still
  // stands on the cell.
  virtual void OnWrite(const TextScreen&, int /*x*/, int /*y*/) {}
  // The cursor leaves row `y` for the start of the next row, by a line end or
  // by writing the row's last column. Called before a scroll, so row `y`
  // still holds what was written on it.
  virtual void OnNewLine(const TextScreen&, int /*y*/) {}
  // `GotoXY` moved the cursor from (from_x, from_y) to where it stands now.
  virtual void OnCursorMoved(const TextScreen&, int /*from_x*/, int /*from_y*/) {}
  // The cursor's shape changed (`SetCursorShape`).
  virtual void OnCursorShape(const TextScreen&) {}
  // A delay of `ms` milliseconds is about to begin: the moment to show what
  // has been written so far.
  virtual void OnDelay(const TextScreen&, int /*ms*/) {}
};

// The text screen of a PC in colour text mode, kept in memory: `columns` x
// `rows` cells, a cursor, the current colour and the cursor's shape. Every
// front-end hands one to the show as its console; observers mirror it to a
// terminal, show it in a window or record it, and the headless front-end
// saves it at the end of a run.
//
// `Delay` sleeps on the injected clock: a `VirtualClock` in headless runs, the
// machine's clock elsewhere. The clock is not owned and must outlive the
// screen; so must every subscription. A copy has no observers.
class TextScreen final : public TextConsole {
 public:
  // The colour text mode's attribute at start: light gray.
  static constexpr std::uint8_t kStartColour = 7;
  // The cursor shape the BIOS sets with the mode: the two bottom scan lines.
  static constexpr std::uint8_t kModeCursorStart = 6;
  static constexpr std::uint8_t kModeCursorEnd = 7;

  explicit TextScreen(Clock& clock, int columns = kTextColumns, int rows = kTextRows);

  using Subscription = Subscribers<TextScreenObserver>::Subscription;
  // `observer` is told of every change from now on, after the observers
  // subscribed before it, until the subscription goes.
  Subscription Subscribe(TextScreenObserver& observer) { return observers_.Subscribe(observer); }

  void RestoreTextMode() override;
  void SetColour(std::uint8_t colour) override { colour_ = colour & 0x0F; }
  int CursorX() const override { return x_; }
  int CursorY() const override { return y_; }
  void GotoXY(int x, int y) override;
  void WriteChar(std::uint8_t ch) override;
  void EndLine() override;
  void SetCursorShape(std::uint8_t start, std::uint8_t end) override;
  void Delay(int ms) override;

  int columns() const { return columns_; }
  int rows() const { return rows_; }
  const TextCell& Cell(int x, int y) const { return cells_[CellIndex(x, y)]; }
  std::uint8_t colour() const { return colour_; }

  // The cursor shape as last set, scan lines as the BIOS counts them.
  std::uint8_t cursor_start() const { return cursor_start_; }
  std::uint8_t cursor_end() const { return cursor_end_; }
  // False when bit 5 of the start line is set, or when the start line lies
  // below the end line (a VGA then shows no cursor).
  bool CursorVisible() const;
  // A visible cursor in the lower half of the cell, like the BIOS's own.
  bool CursorLow() const { return CursorVisible() && (cursor_start_ & 0x1F) >= 4; }

 private:
  // The place of the cell at column x, row y (both on the screen) in cells_.
  std::size_t CellIndex(int x, int y) const { return static_cast<std::size_t>(y * columns_ + x); }
  void NewLine();
  void Clear();

  Clock& clock_;
  int columns_;
  int rows_;
  std::vector<TextCell> cells_;
  int x_ = 0;
  int y_ = 0;
  std::uint8_t colour_ = kStartColour;
  std::uint8_t cursor_start_ = kModeCursorStart;
  std::uint8_t cursor_end_ = kModeCursorEnd;
  Subscribers<TextScreenObserver> observers_;
};

}  // namespace moonform::platform
