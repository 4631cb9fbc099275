// SPDX-License-Identifier: GPL-2.0-or-later
#include "terminal/terminal_frontend.h"

#include <unistd.h>

#include <iostream>
#include <memory>
#include <optional>

#include "native/native_run.h"
#include "runner/exit_codes.h"
#include "terminal/picture.h"
#include "terminal/terminal_caps.h"
#include "terminal/terminal_display.h"
#include "terminal/terminal_session.h"

namespace moonform::terminal {

bool TerminalAvailable() {
  // A terminal whose TERM can't run the show still gets the show's own line
  // saying so.
  return TerminalSession::Available();
}

namespace {

// The terminal's part of a native run.
class TerminalRun final : public native::NativeFrontEnd {
 public:
  TerminalRun(TerminalSession& session, TerminalDisplay& display, bool utf8,
              const posix::PosixFileSystem& files, bool door)
      : session_(session), display_(display), utf8_(utf8), files_(files), door_(door) {}

  platform::Display& display() override { return display_; }
  platform::Keyboard& keyboard() override { return display_.keyboard(); }
  delivery::Source source() const override {
    return door_ ? delivery::Source::kDoor : delivery::Source::kTerminal;
  }
  // The closing screen is typed on this terminal once the show has left its
  // alternate screen.
  void AttachText(platform::TextScreen&, console::TerminalMirror& mirror) override {
    mirror.SetAscii(!utf8_);
  }
  void TearDown() override { session_.LeaveGraphics(); }
  // Input typed ahead goes, the terminal's modes, cursor shape and colours
  // come back.
  void Restore() override { session_.Finish(); }
  // Where the file went, with its whole folder, for the person at the
  // terminal: one line after the closing text, when standard error is the
  // terminal too (a script that keeps standard error gets what it got).
  int Finish(const runner::RunOutcome& outcome) override {
    // A door's caller has no use for the host's folder, which goes anyway.
    if (!door_ && !outcome.halt && outcome.app_saved && ::isatty(STDERR_FILENO) == 1) {
      std::cerr << "moonform: saved " << files_.SavedPath() << "\n" << std::flush;
    }
    return outcome.exit_code;
  }
  std::string StatsLine() const override { return display_.stats().Line(); }

 private:
  TerminalSession& session_;
  TerminalDisplay& display_;
  bool utf8_;
  const posix::PosixFileSystem& files_;
  bool door_;
};

}  // namespace

int RunTerminal(const cli::CommandLine& cmd) {
  // A recording that can't be made and a bad form are refused before
  // anything starts.
  int refused = 0;
  const std::unique_ptr<native::NativeRun> made =
      native::NativeRun::Start(cmd, native::Time::kReal, std::nullopt, &refused);
  if (!made) return refused;
  native::NativeRun& run = *made;
  const bool door = cmd.front_end == cli::FrontEnd::kDoor;
  // A door keeps nothing on its host: what it can't send to a board waits
  // in its outbox, so without a board it has nowhere to send.
  if (door && !run.form().submit) {
    std::cerr << "moonform: --door needs a board to send to: a form with [submit], or "
                 "--submit URL\n";
    return runner::kExitUnavailable;
  }
  if (!TerminalSession::Available()) {
    std::cerr << "moonform: " << (door ? "--door" : "--terminal")
              << " needs a terminal on standard input and output\n";
    return runner::kExitUnavailable;
  }
  if (const std::string problem = TermProblem(); !problem.empty()) {
    std::cerr << "moonform: " << problem
              << "; run it in a terminal such as xterm, or with --headless --keys FILE\n";
    return runner::kExitUnavailable;
  }
  const TerminalCaps caps = DetectCaps();

  // The session hooks into the run's signal clean-up, which outlives it.
  TerminalSession session(run.signals());
  const TerminalSize size = session.QuerySize();
  if (!PictureIsReadable(FitPicture(size.cols, size.rows, size.cell_aspect))) {
    std::cerr << "moonform: the terminal has " << size.cols << " x " << size.rows
              << " cells; the show needs at least " << kMinTerminalCols << " x " << kMinTerminalRows
              << "\n";
    return runner::kExitUnavailable;
  }
  TerminalDisplay display(session, run.clock(), std::make_unique<SymbolRenderer>(caps.symbols),
                          caps.depth);
  // The Linux console has no pixel graphics and would print the questions.
  const bool can_ask = caps.symbols != Symbols::kHalfBlocks;
  display.UseGraphics(cmd.terminal_graphics != Graphics::kAuto ? cmd.terminal_graphics
                      : can_ask                                ? Graphics::kAuto
                                                               : Graphics::kSymbols);
  if (door) {
    constexpr std::int64_t kNsPerSecond = 1'000'000'000;
    display.SetLimits(cmd.session_limit_seconds * kNsPerSecond,
                      cmd.idle_limit_seconds * kNsPerSecond);
  }
  TerminalRun terminal(session, display, caps.utf8, run.files(), door);
  return run.Run(terminal);
}

}  // namespace moonform::terminal
