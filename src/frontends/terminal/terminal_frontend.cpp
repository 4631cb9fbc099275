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
#include "terminal/terminal_caps.h"
#include "terminal/terminal_display.h"
#include "terminal/terminal_session.h"

namespace moonform::frontends {

bool TerminalAvailable() {
  return TerminalSession::Available() && TermProblem().empty();
}

int RunTerminal(const CommandLine& cmd) {
  if (!TerminalSession::Available()) {
    std::cerr << "moonform: --terminal needs a terminal on standard input and output\n";
    return kExitUnavailable;
  }
  if (const std::string problem = TermProblem(); !problem.empty()) {
    std::cerr << "moonform: " << problem
              << "; run it in a terminal such as xterm, or with --headless --keys FILE\n";
    return kExitUnavailable;
  }
  const TerminalCaps caps = DetectCaps();

  SystemClock clock;
  // The file system outlives the signal cleanup that guards it, and the
  // cleanup outlives the session that hooks into it.
  PosixFileSystem files;
  SignalCleanup signals(&files);
  TerminalSession session(signals);
  const TerminalSize size = session.QuerySize();
  if (!PictureIsReadable(FitPicture(size.cols, size.rows, size.cell_aspect))) {
    std::cerr << "moonform: the terminal has " << size.cols << " x " << size.rows
              << " cells; the show needs at least " << kMinTerminalCols << " x " << kMinTerminalRows
              << "\n";
    return kExitUnavailable;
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
  TerminalKeyboard keyboard(display);
  // The closing screen is typed on this terminal once the show has left its
  // alternate screen.
  platform::TextScreen console(clock);
  TerminalMirror mirror(console, stdout);
  mirror.SetAscii(!caps.utf8);
  const auto finish = [&] {
    session.LeaveGraphics();
    mirror.Finish();
    std::fflush(stdout);
    session.Finish();
    if (cmd.stats) std::cerr << display.stats().Line() << std::flush;
  };

  try {
    Show show(Platform{display, keyboard, console, clock, files}, ShowOptions{cmd.seed});
    const int code = show.Run();
    finish();
    return code;
  } catch (const platform::ShowHalted& halt) {
    finish();
    PrintHaltMessage(halt);
    return halt.exit_code();
  } catch (...) {
    session.Finish();  // the terminal first, whatever went wrong
    throw;
  }
}

}  // namespace moonform::frontends
