// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "posix/signal_cleanup.h"

namespace moonform::terminal {

// The size of a terminal in cells, and the shape of one cell.
struct TerminalSize {
  int cols = 0;
  int rows = 0;
  // A cell's height over its width: from the terminal's pixel size when it
  // reports one, otherwise 2, the shape of nearly every terminal font.
  double cell_aspect = 2.0;
  // The text area in pixels, when the terminal tells (0 otherwise).
  int width_px = 0;
  int height_px = 0;
};

// The controlling terminal (standard input and output, or the two file
// descriptors given), and the modes the show puts it in.
//
// Graphics: raw input (no echo, no line editing, no signals from keys, so
// Ctrl-C reads as 3 and Ctrl-Z as 26), bracketed paste, the alternate screen
// and a hidden cursor. Pictures go out through a non-blocking file
// description of its own (`WriteSome`), so a terminal that reads slowly or
// not at all never holds the show.
//
// Closing text (after `LeaveGraphics`): the main screen and the terminal's
// own modes, except that typed keys are not echoed and lines are not edited,
// so nothing typed while the closing messages are typed lands in them.
//
// `Finish` (and the destructor) puts everything back as it was found: typed-
// ahead input is discarded, the saved modes return, the cursor is shown with
// the terminal's default shape (ESC [0 q) and the colours are reset.
//
// Signals: the first step of the `SignalCleanup` handler chain for every
// ending signal (SIGTERM, SIGHUP, SIGQUIT, SIGINT, SIGUSR1, SIGALRM, SIGPIPE,
// SIGXCPU and the rest; the session sets its restore hook) does the same in
// any phase, with writes that never wait long: pictures the terminal hasn't
// read are discarded first, and a terminal that doesn't read within 0.3 s
// loses the restore bytes instead of keeping the process alive. The handler
// then removes an unfinished file and lets the signal end the process as it
// would have (exit status 128 + n). SIGTSTP from outside (unless ignored at
// the start) puts the terminal back before stopping; after SIGCONT the next
// `TakeContinued` is true and the caller redraws. SIGWINCH only raises a flag
// (`TakeResize`).
//
// A terminal that has gone away (EIO or EPIPE on a write, end of file or EIO
// on a read) sets `gone`; the caller ends the run as on a hang-up.
//
// Signals are process-wide, so only one session may exist at a time.
class TerminalSession {
 public:
  // `signals` must outlive the session; the session is its restore hook
  // while it lives.
  explicit TerminalSession(posix::SignalCleanup& signals, int in_fd = 0, int out_fd = 1);
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Standard input and output are both a terminal.
  static bool Available();

  // The terminal's size now.
  TerminalSize QuerySize() const;

  // Saves the terminal's modes and enters graphics. False with a reason when
  // the modes can't be read or set.
  bool EnterGraphics(std::string* error);
  // Back to the main screen for the closing text: bytes of a picture still
  // going out are given up to a second to drain, then the alternate screen is
  // left. Harmless when not in graphics.
  void LeaveGraphics();
  bool in_graphics() const;
  // Puts the terminal back as it was found. Harmless when called again.
  void Finish();

  // True once after each SIGWINCH.
  bool TakeResize();
  // True once after a stop and continue; graphics are back on by then, and
  // the whole picture must be written again.
  bool TakeContinued();

  // Writes as much of `bytes` as the terminal takes now, without waiting, and
  // returns how much that was.
  std::size_t WriteSome(std::string_view bytes);
  // Waits at most `timeout_ns` for the terminal to take more output; true
  // when it will (or has gone away, which the next write finds).
  bool WaitWritable(std::int64_t timeout_ns);
  // Writes all of `bytes`, waiting at most `timeout_ms` in all for the
  // terminal to take them; false when it didn't.
  bool WriteAll(std::string_view bytes, int timeout_ms);
  // Reads what is waiting on the input, without waiting; 0 when nothing.
  std::size_t ReadWaiting(char* buf, std::size_t size);
  // Sends `ask` and collects what the terminal answers until `done` says
  // the answer is complete or `timeout_ms` have passed. Only in graphics
  // (raw input). Keys typed meanwhile are in the answer too.
  std::string Ask(std::string_view ask, bool (*done)(std::string_view), int timeout_ms);
  // The terminal has gone away.
  bool gone() const { return gone_; }

 private:
  posix::SignalCleanup& signals_;
  int in_fd_;
  int out_fd_;
  bool gone_ = false;
  bool finished_ = false;
};

}  // namespace moonform::terminal
