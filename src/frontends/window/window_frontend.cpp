#include "window/window_frontend.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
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
#include "window/window_display.h"
#include "window/window_text_mode.h"

namespace moonform::frontends {

bool WindowAvailable(std::string* why) {
  if (!StartVideo(false, why)) return false;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return true;
}

int RunWindow(const CommandLine& cmd) {
  SystemClock clock;
  WindowOptions options;
  if (!ParseRendererChoice(std::getenv("MOONFORM_RENDERER"), &options.renderer)) {
    std::cerr << "moonform: MOONFORM_RENDERER must be gpu or cpu\n";
    return kExitUsage;
  }
  options.fullscreen = cmd.fullscreen;
  options.aspect = cmd.aspect;
  std::string error;
  std::unique_ptr<WindowDisplay> display = WindowDisplay::Open(options, clock, &error);
  if (!display) {
    std::cerr << "moonform: cannot open a window: " << error
              << "; without a display run it with --headless --keys FILE\n";
    return kExitUnavailable;
  }
  // The closing screen is shown in the window and typed on the terminal the
  // program was started from.
  platform::TextScreen console(clock);
  TerminalMirror mirror(console, stdout);
  WindowTextMode text_mode(*display, console, &mirror);
  PosixFileSystem files;
  // After the window's SDL start, so these handlers are the ones in force: a
  // signal removes an unfinished application file and ends the run at once.
  SignalCleanup signals(&files);
  const auto print_stats = [&] {
    if (cmd.stats) std::cerr << display->stats().Line() << "\n" << std::flush;
  };

  try {
    Show show(Platform{*display, display->keyboard(), console, clock, files},
              ShowOptions{cmd.seed});
    const int code = show.Run();
    mirror.Finish();
    std::fflush(stdout);
    text_mode.WaitForDismissal();
    print_stats();
    return code;
  } catch (const platform::ShowHalted& halt) {
    if (halt.exit_code() == kExitClosed) display->CloseWindow();
    mirror.Finish();
    std::fflush(stdout);
    PrintHaltMessage(halt);
    // A runtime error also stands on the window's screen until a key.
    if (halt.message().rfind("Runtime error", 0) == 0) ShowErrorAndWait(*display, halt.message());
    print_stats();
    return halt.exit_code();
  }
}

}  // namespace moonform::frontends
