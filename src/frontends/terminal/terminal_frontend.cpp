#include "terminal/terminal_frontend.h"

#include <cstdio>
#include <iostream>

#include "common/exit_codes.h"
#include "common/posix_file_system.h"
#include "common/signal_cleanup.h"
#include "common/system_clock.h"
#include "common/terminal_mirror.h"
#include "flow/show.h"
#include "headless/headless_frontend.h"
#include "platform/halt.h"
#include "platform/text_screen.h"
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

int RunTerminal(const CommandLine& cmd) {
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
  SignalCleanup signals;
  TerminalSession session(signals);
  TerminalDisplay display(session, clock, std::make_unique<HalfBlockRenderer>());
  TerminalKeyboard keyboard(display);
  // The closing screen is typed on this terminal once the show has left its
  // alternate screen.
  platform::TextScreen console(clock);
  TerminalMirror mirror(console, stdout);

  try {
    Show show(Platform{display, keyboard, console, clock, files}, ShowOptions{cmd.seed});
    const int code = show.Run();
    session.LeaveGraphics();
    mirror.Finish();
    return code;
  } catch (const platform::ShowHalted& halt) {
    session.LeaveGraphics();
    mirror.Finish();
    std::fflush(stdout);
    PrintHaltMessage(halt);
    return halt.exit_code();
  } catch (...) {
    session.LeaveGraphics();  // the terminal first, whatever went wrong
    throw;
  }
}

}  // namespace moonform::frontends
