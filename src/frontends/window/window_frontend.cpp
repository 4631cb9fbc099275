#include "window/window_frontend.h"

#include <SDL.h>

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
#include "window/window_display.h"

namespace moonform::frontends {

bool WindowAvailable(std::string* why) {
  if (!StartVideo(false, why)) return false;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return true;
}

int RunWindow(const CommandLine& cmd) {
  SystemClock clock;
  WindowOptions options;
  options.fullscreen = cmd.fullscreen;
  options.aspect = cmd.aspect;
  std::string error;
  std::unique_ptr<WindowDisplay> display = WindowDisplay::Open(options, clock, &error);
  if (!display) {
    std::cerr << "moonform: cannot open a window: " << error
              << "; without a display run it with --headless --keys FILE\n";
    return kExitUnavailable;
  }
  // The closing screen is typed on the terminal the program was started
  // from, once the window has closed.
  platform::TextScreen console(clock);
  TerminalMirror mirror(console, stdout);
  PosixFileSystem files;
  // After the window's SDL start, so these handlers are the ones in force: a
  // signal removes an unfinished application file and ends the run at once.
  SignalCleanup signals;

  try {
    Show show(Platform{*display, display->keyboard(), console, clock, files},
              ShowOptions{cmd.seed});
    const int code = show.Run();
    mirror.Finish();
    return code;
  } catch (const platform::ShowHalted& halt) {
    display.reset();
    mirror.Finish();
    std::fflush(stdout);
    PrintHaltMessage(halt);
    return halt.exit_code();
  }
}

}  // namespace moonform::frontends
