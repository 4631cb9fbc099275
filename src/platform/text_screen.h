// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/clock.h"
#include "platform/text_console.h"

namespace moonform::platform {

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
// console.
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
// front-end hands one to the show as its console; an observer mirrors it to a
// terminal and the headless front-end saves it at the end of a run.
//
// `Delay` sleeps on the injected clock: a `VirtualClock` in headless runs, the
// machine's clock elsewhere. The clock and the observer are not owned and
// must outlive the screen (or be detached first).
class TextScreen final : public TextConsole {
 public:
  // The colour text mode's attribute at start: light gray.
  static constexpr std::uint8_t kStartColour = 7;
  // The cursor shape the BIOS sets with the mode: the two bottom scan lines.
  static constexpr std::uint8_t kModeCursorStart = 6;
  static constexpr std::uint8_t kModeCursorEnd = 7;

  explicit TextScreen(Clock& clock, int columns = 80, int rows = 25);

  // Attaches one observer, or none with nullptr.
  void SetObserver(TextScreenObserver* observer) { observer_ = observer; }
  // The observer attached, or nullptr: one that joins another passes its
  // calls on.
  TextScreenObserver* observer() const { return observer_; }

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
  const TextCell& Cell(int x, int y) const { return cells_[y * columns_ + x]; }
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
  TextScreenObserver* observer_ = nullptr;
};

// What has changed on a `TextScreen` since it was last redrawn: which rows and
// whether the cursor. A front-end that draws the screen from its cells (the
// page, a window) attaches one and redraws what changed when the screen
// waits: `on_delay` is called at every delay, which is where each spinner frame
// must show. It attaches itself to the screen and detaches when destroyed; the
// screen must outlive it.
class TextScreenChanges final : public TextScreenObserver {
 public:
  TextScreenChanges(TextScreen& screen, std::function<void()> on_delay);
  ~TextScreenChanges() override;
  TextScreenChanges(const TextScreenChanges&) = delete;
  TextScreenChanges& operator=(const TextScreenChanges&) = delete;

  // True once for a row that changed since the last call for it.
  bool TakeRow(int y);
  // True once when the cursor moved or changed shape since the last call.
  bool TakeCursor();

  void OnRestore(const TextScreen& screen) override;
  void OnWrite(const TextScreen& screen, int x, int y) override;
  void OnNewLine(const TextScreen& screen, int y) override;
  void OnCursorMoved(const TextScreen& screen, int from_x, int from_y) override;
  void OnCursorShape(const TextScreen& screen) override;
  void OnDelay(const TextScreen& screen, int ms) override;

 private:
  void MarkAll();

  TextScreen& screen_;
  std::function<void()> on_delay_;
  std::vector<bool> rows_;
  bool cursor_ = true;
};

}  // namespace moonform::platform
