#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "posix/signal_cleanup.h"

namespace moonform::frontends {

// The size of a terminal in cells, and the shape of one cell.
struct TerminalSize {
  int cols = 0;
  int rows = 0;
  // A cell's height over its width: from the terminal's pixel size when it
  // reports one, otherwise 2, the shape of nearly every terminal font.
  double cell_aspect = 2.0;
};

// The controlling terminal on standard input and output, and the modes the
// show puts it in: raw input (no echo, no line editing, no signals from keys,
// so Ctrl-C reads as 3 and Ctrl-Z as 26), the alternate screen and a hidden
// cursor.
//
// Whatever way the run ends, the terminal goes back to the modes it had:
// `LeaveGraphics` and the destructor restore them, and so does the first step
// of the `SignalCleanup` handler chain for SIGTERM, SIGHUP, SIGQUIT and SIGINT
// (the session sets its restore hook), which then removes an unfinished
// application file and lets the signal end the process as it would have (exit
// status 128 + n). SIGTSTP from outside puts the
// terminal back before stopping; after SIGCONT the next `TakeContinued` is
// true and the caller redraws. SIGWINCH only raises a flag (`TakeResize`).
//
// Signals are process-wide, so only one session may exist at a time.
class TerminalSession {
 public:
  // `signals` must outlive the session; the session is its restore hook
  // while it lives.
  explicit TerminalSession(SignalCleanup& signals);
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Standard input and output are both a terminal that understands cursor
  // movement (TERM is set and isn't "dumb").
  static bool Available();

  // The terminal's size now.
  static TerminalSize QuerySize();

  // Saves the terminal's modes and enters raw mode, the alternate screen and
  // the hidden cursor. False with a reason when the modes can't be read.
  bool EnterGraphics(std::string* error);
  // Puts the terminal back as it was found (main screen, cursor shown, colours
  // reset, the saved modes). Harmless when the modes weren't changed.
  void LeaveGraphics();
  bool in_graphics() const;

  // True once after each SIGWINCH.
  bool TakeResize();
  // True once after a stop and continue; raw mode and the alternate screen
  // are back on by then, and the whole picture must be written again.
  bool TakeContinued();

  // Writes all of `bytes` to standard output. A terminal that has gone away
  // (EIO, EPIPE) swallows them.
  static void Write(std::string_view bytes);
  // Reads what is waiting on standard input, without waiting; 0 when nothing.
  static std::size_t ReadWaiting(char* buf, std::size_t size);

 private:
  SignalCleanup& signals_;
};

}  // namespace moonform::frontends
