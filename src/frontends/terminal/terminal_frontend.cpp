// SPDX-License-Identifier: GPL-2.0-or-later
#include "terminal/terminal_frontend.h"

#include <iostream>
#include <memory>

#include "capture/session_capture.h"
#include "platform/text_screen.h"
#include "posix/console_hooks.h"
#include "posix/posix_file_system.h"
#include "posix/signal_cleanup.h"
#include "posix/system_clock.h"
#include "runner/exit_codes.h"
#include "runner/run_sequence.h"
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

int RunTerminal(const cli::CommandLine& cmd) {
  if (!TerminalSession::Available()) {
    std::cerr << "moonform: --terminal needs a terminal on standard input and output\n";
    return runner::kExitUnavailable;
  }
  if (const std::string problem = TermProblem(); !problem.empty()) {
    std::cerr << "moonform: " << problem
              << "; run it in a terminal such as xterm, or with --headless --keys FILE\n";
    return runner::kExitUnavailable;
  }
  const TerminalCaps caps = DetectCaps();

  posix::SystemClock clock;
  // The file system outlives the signal cleanup that guards it, and the
  // cleanup outlives the session that hooks into it.
  posix::PosixFileSystem files;
  posix::SignalCleanup signals;
  TerminalSession session(signals);
  const TerminalSize size = session.QuerySize();
  if (!PictureIsReadable(FitPicture(size.cols, size.rows, size.cell_aspect))) {
    std::cerr << "moonform: the terminal has " << size.cols << " x " << size.rows
              << " cells; the show needs at least " << kMinTerminalCols << " x " << kMinTerminalRows
              << "\n";
    return runner::kExitUnavailable;
  }
  TerminalDisplay display(session, clock, std::make_unique<SymbolRenderer>(caps.symbols),
                          caps.depth);
  const std::string& g = cmd.terminal_graphics;
  // The Linux console has no pixel graphics and would print the questions.
  const bool can_ask = caps.symbols != Symbols::kHalfBlocks;
  display.UseGraphics(g == "kitty"     ? Graphics::kKitty
                      : g == "sixel"   ? Graphics::kSixel
                      : g == "symbols" ? Graphics::kSymbols
                      : can_ask        ? Graphics::kAuto
                                       : Graphics::kSymbols);
  // The closing screen is typed on this terminal once the show has left its
  // alternate screen.
  platform::TextScreen console(clock);
  posix::ConsoleHooks hooks(console, [&session] { session.LeaveGraphics(); });
  hooks.mirror().SetAscii(!caps.utf8);
  // A recorded key script holds the seed, so a run without --seed picks its
  // own here, as the show would.
  const std::uint32_t seed = cmd.seed ? *cmd.seed : clock.TimeOfDay();
  capture::SessionCapture capture(cmd.record, capture::Encoding::kOwnThread, cmd.record_keys, seed,
                                  display, display.keyboard(), console);
  display.set_frame_hook([&capture] { capture.FrameBoundary(); });
  const int code = runner::RunShow(Platform{display, capture.keyboard(), console, clock, files},
                                   ShowOptions{seed, cmd.form.get()}, hooks)
                       .exit_code;
  // Input typed ahead goes, the terminal's modes, cursor shape and colours
  // come back.
  session.Finish();
  // A recording's failure line, if any, on the terminal as it was found.
  capture.Finish();
  if (cmd.stats) std::cerr << display.stats().Line() << "\n" << std::flush;
  return code;
}

}  // namespace moonform::terminal
