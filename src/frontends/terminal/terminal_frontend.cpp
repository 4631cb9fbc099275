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
#include "terminal/terminal_display.h"
#include "terminal/terminal_session.h"

namespace moonform::frontends {

namespace {
constexpr int kMinCols = 80;
constexpr int kMinRows = 25;
}  // namespace

bool TerminalAvailable() {
  return TerminalSession::Available();
}

int RunTerminal(const CommandLine& command_line) {
  if (!TerminalSession::Available()) {
    std::cerr << "moonform: --terminal needs a terminal on standard input and output\n";
    return kExitUnavailable;
  }
  const TerminalSize size = TerminalSession::QuerySize();
  if (size.cols < kMinCols || size.rows < kMinRows) {
    std::cerr << "moonform: the terminal has " << size.cols << " x " << size.rows
              << " cells; the show needs at least " << kMinCols << " x " << kMinRows << "\n";
    return kExitUnavailable;
  }

  SystemClock clock;
  // The file system outlives the signal cleanup that guards it, and the
  // cleanup outlives the session that hooks into it.
  PosixFileSystem files;
  SignalCleanup signals(&files);
  TerminalSession session(signals);
  TerminalDisplay display(session, clock, std::make_unique<HalfBlockRenderer>());
  // The closing screen is typed on this terminal once the show has left its
  // alternate screen.
  platform::TextScreen console(clock);
  ConsoleHooks hooks(console, [&session] { session.LeaveGraphics(); });
  // A recorded key script holds the seed, so a run without --seed picks its
  // own here, as the show would.
  const std::uint32_t seed = command_line.seed ? *command_line.seed : clock.TimeOfDay();
  capture::SessionCapture capture(command_line.record, capture::Encoding::kOwnThread,
                                  command_line.record_keys, seed, display, display.keyboard(),
                                  console);
  display.set_frame_hook([&capture] { capture.FrameBoundary(); });
  const int exit_code = RunShow(Platform{display, capture.keyboard(), console, clock, files},
                                ShowOptions{seed}, hooks)
                            .exit_code;
  capture.Finish();
  return exit_code;
}

}  // namespace moonform::frontends
