// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/terminal_mirror.h"

#include <unistd.h>

#include <cerrno>

#include "pc/cp437.h"

namespace moonform::console {
namespace {

// PC colour order (black, blue, green, cyan, red, magenta, brown, gray) to the
// ANSI order (black, red, green, yellow, blue, magenta, cyan, white).
constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr std::string_view kEsc = "\x1b[";

// A count of 1 is the terminal's default and is left out: three to the right is ESC[3C, one is
// ESC[C.
void AppendMove(std::string& out, int n, char direction) {
  out += kEsc;
  if (n != 1) out += std::to_string(n);
  out += direction;
}

}  // namespace

// Bit 3 is brightness and picks the bright range: colour 12 gives 90 + kAnsiOfPc[4] = 91, colour 7
// gives 30 + 7 = 37.
int AnsiForeground(std::uint8_t colour) {
  const int base = (colour & 0x08) ? 90 : 30;
  return base + kAnsiOfPc[colour & 0x07];
}

TerminalMirror::TerminalMirror(platform::TextScreen& screen, std::FILE* out)
    : TerminalMirror(screen, out, StyleFor(out)) {}

TerminalMirror::TerminalMirror(platform::TextScreen& screen, std::FILE* out, Style style)
    : TerminalMirror(screen, style, [this, out](std::string_view bytes) {
        if (std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() ||
            std::fflush(out) != 0) {
          // Keeps the first error, which later failures must not hide. EIO stands in when errno
          // was not set, as 0 means no error.
          if (write_error_ == 0) write_error_ = errno != 0 ? errno : EIO;
        }
      }) {}

TerminalMirror::TerminalMirror(platform::TextScreen& screen, std::string& out, Style style)
    : TerminalMirror(screen, style, [&out](std::string_view bytes) { out += bytes; }) {}

TerminalMirror::TerminalMirror(platform::TextScreen& screen, Style style,
                               std::function<void(std::string_view)> sink)
    : screen_(screen),
      style_(style),
      sink_(std::move(sink)),
      subscription_(screen.Subscribe(*this)) {}

// Covers an owner that never called Finish; after an earlier call this does nothing.
TerminalMirror::~TerminalMirror() {
  Finish();
}

TerminalMirror::Style TerminalMirror::StyleFor(std::FILE* out) {
  return isatty(fileno(out)) ? Style::kTerminal : Style::kPlain;
}

void TerminalMirror::Flush() {
  if (pending_.empty()) return;
  sink_(pending_);
  pending_.clear();
}

void TerminalMirror::Finish() {
  if (finished_) return;
  finished_ = true;
  if (style_ == Style::kTerminal) {
    // A colour was sent, so the terminal gets its own colours back.
    if (colour_sent_ >= 0) pending_ += "\x1b[0m";
    if (cursor_hidden_) pending_ += "\x1b[?25h";
  } else {
    // Plain rows are printed when a new line ends them, so the cursor's row is still owed; it is
    // printed only if it holds something other than blanks.
    const int y = screen_.CursorY();
    for (int x = 0; x < screen_.columns(); ++x) {
      if (screen_.Cell(x, y).ch != ' ') {
        PrintRow(screen_, y);
        break;
      }
    }
  }
  Flush();
}

// Cuts trailing blanks, so an empty row becomes a bare line break.
void TerminalMirror::PrintRow(const platform::TextScreen& screen, int y) {
  int end = screen.columns();
  while (end > 0 && screen.Cell(end - 1, y).ch == ' ') --end;
  for (int x = 0; x < end; ++x) {
    if (ascii_) {
      pending_ += pc::Cp437ToAscii(screen.Cell(x, y).ch);
    } else {
      pc::AppendUtf8(pending_, pc::Cp437ToUnicode(screen.Cell(x, y).ch));
    }
  }
  pending_ += '\n';
}

// Plain style ignores single cells, since PrintRow reads whole rows from the screen later. On a
// terminal, neighbours of one colour share a single colour sequence.
void TerminalMirror::OnWrite(const platform::TextScreen& screen, int x, int y) {
  if (style_ != Style::kTerminal || finished_) return;
  const platform::TextCell& cell = screen.Cell(x, y);
  const int colour = AnsiForeground(cell.fg);
  if (colour != colour_sent_) {
    // On black, as on the PC's text screen: readable on a light terminal too.
    pending_ += kEsc;
    pending_ += std::to_string(colour);
    pending_ += ";40m";
    colour_sent_ = colour;
  }
  if (ascii_) {
    pending_ += pc::Cp437ToAscii(cell.ch);
  } else {
    pc::AppendUtf8(pending_, pc::Cp437ToUnicode(cell.ch));
  }
}

void TerminalMirror::OnNewLine(const platform::TextScreen& screen, int y) {
  if (finished_) return;
  if (style_ == Style::kTerminal) {
    // The carriage return brings the cursor to the first column even where the terminal does not
    // add one itself.
    pending_ += "\r\n";
  } else {
    PrintRow(screen, y);
    Flush();
  }
}

// Moves are relative because the screen's top row can lie anywhere on the terminal. From column 5,
// row 3 to column 2, row 4 it sends ESC[B and then ESC[3D.
void TerminalMirror::OnCursorMoved(const platform::TextScreen& screen, int from_x, int from_y) {
  if (style_ != Style::kTerminal || finished_) return;
  const int dx = screen.CursorX() - from_x;
  const int dy = screen.CursorY() - from_y;
  if (dy < 0) AppendMove(pending_, -dy, 'A');
  if (dy > 0) AppendMove(pending_, dy, 'B');
  if (dx > 0) AppendMove(pending_, dx, 'C');
  if (dx < 0) AppendMove(pending_, -dx, 'D');
}

void TerminalMirror::OnCursorShape(const platform::TextScreen& screen) {
  if (style_ != Style::kTerminal || finished_) return;
  if (!screen.CursorVisible()) {
    pending_ += "\x1b[?25l";
    cursor_hidden_ = true;
    return;
  }
  pending_ += "\x1b[?25h";
  // The terminal's cursor shapes: 3 is a blinking underline, 1 a blinking block.
  pending_ += screen.CursorLow() ? "\x1b[3 q" : "\x1b[1 q";
  cursor_hidden_ = false;
}

void TerminalMirror::OnDelay(const platform::TextScreen&, int) {
  // What was typed before the pause must be visible during it; on a terminal the bytes otherwise
  // wait for Finish.
  Flush();
}

}  // namespace moonform::console
