// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "platform/text_screen.h"

namespace moonform::console {

// The ANSI foreground colour (SGR parameter) that shows PC text colour
// `colour` (0..15): 30..37 for the dark eight, 90..97 for the bright eight,
// in the PC's order black, blue, green, cyan, red, magenta, brown, gray.
int AnsiForeground(std::uint8_t colour);

// Types a `TextScreen` on the terminal (or file, or pipe) the program was
// started from, as it changes. Every front-end attaches one to its console:
// the interactive ones to the terminal they were started from, the headless
// one to its standard output.
//
// Terminal style: the text as UTF-8 where the cursor stands, without clearing
// anything; colours as the sixteen ANSI foreground colours on black (SGR 40,
// as on the PC's text screen, so the text reads on a light terminal too),
// sent only when a character needs a new one; cursor moves as relative moves (a spinner frame
// steps back one column with ESC[D); a line end as CR LF; the hidden cursor as
// ESC[?25l, a visible cursor as ESC[?25h with the shape ESC[3 q (blinking
// underline, like the PC's low cursor) or ESC[1 q (blinking block) for a tall
// one. Output is flushed before every delay, so each spinner frame shows.
//
// Plain style, for output that is no terminal: each row is printed once, as
// it finally stands, when the cursor leaves it by a line end or a wrap, with
// its trailing blanks dropped, then "\n". No escape sequences, no spinner
// frames.
//
// `Finish` (also run by the destructor) ends the output: in terminal style it
// resets the colours with ESC[0m if any were sent and shows the cursor again
// if it was left hidden (a run ended half-way); in plain style it prints a row
// still under the cursor that holds text. The cursor's shape is left as the
// show last set it. Nothing else of the terminal's state is touched.
//
// The mirror subscribes to the screen while it lives; the screen and the
// output must outlive it. A front-end's use:
//   platform::TextScreen screen(clock);     // the show's console
//   TerminalMirror mirror(screen, stdout);  // after its own terminal set-up
//   ... the show runs; its closing screen is typed as it goes ...
//   mirror.Finish();                        // on every way out
// `Finish` is not safe in a signal handler; a handler that ends a run during
// the closing screen writes "\x1b[0m\x1b[?25h" itself.
class TerminalMirror final : public platform::TextScreenObserver {
 public:
  enum class Style { kTerminal, kPlain };

  // Writes to `out`, in terminal style when `out` is a terminal.
  TerminalMirror(platform::TextScreen& screen, std::FILE* out);
  TerminalMirror(platform::TextScreen& screen, std::FILE* out, Style style);
  // Appends to `out`, for tests.
  TerminalMirror(platform::TextScreen& screen, std::string& out, Style style);
  ~TerminalMirror() override;

  TerminalMirror(const TerminalMirror&) = delete;
  TerminalMirror& operator=(const TerminalMirror&) = delete;

  // The style for `out`: terminal style when it is a terminal.
  static Style StyleFor(std::FILE* out);

  void Finish();
  // Writes ASCII stand-ins (`pc::Cp437ToAscii`) instead of UTF-8, for a locale
  // that isn't UTF-8.
  void SetAscii(bool ascii) { ascii_ = ascii; }

  // The errno of the first write to the output that failed, or 0.
  int write_error() const { return write_error_; }

 private:
  // The screen's calls, for it alone (through its observer list). A restored
  // screen needs none: the terminal is not cleared, and typing starts where
  // its cursor stands.
  void OnWrite(const platform::TextScreen& screen, int x, int y) override;
  void OnNewLine(const platform::TextScreen& screen, int y) override;
  void OnCursorMoved(const platform::TextScreen& screen, int from_x, int from_y) override;
  void OnCursorShape(const platform::TextScreen& screen) override;
  void OnDelay(const platform::TextScreen& screen, int ms) override;

  TerminalMirror(platform::TextScreen& screen, Style style,
                 std::function<void(std::string_view)> sink);
  void Flush();
  void PrintRow(const platform::TextScreen& screen, int y);

  platform::TextScreen& screen_;
  Style style_;
  std::function<void(std::string_view)> sink_;
  std::string pending_;
  int colour_sent_ = -1;        // the ANSI colour in force, -1: the terminal's own
  bool cursor_hidden_ = false;  // the mirror hid the terminal's cursor
  bool finished_ = false;
  bool ascii_ = false;
  int write_error_ = 0;
  // Last: subscribed once the rest is made, cancelled first.
  platform::TextScreen::Subscription subscription_;
};

}  // namespace moonform::console
