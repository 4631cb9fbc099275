#include "window/window_frontend.h"

#include <SDL.h>

#include <iostream>

#include "platform/text_screen.h"
#include "posix/console_hooks.h"
#include "posix/posix_file_system.h"
#include "posix/signal_cleanup.h"
#include "posix/system_clock.h"
#include "runner/exit_codes.h"
#include "runner/run_sequence.h"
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
  ConsoleHooks hooks(console, [&display] { display.reset(); });
  PosixFileSystem files;
  // After the window's SDL start, so these handlers are the ones in force: a
  // signal removes an unfinished application file and ends the run at once.
  SignalCleanup signals;
  return RunShow(Platform{*display, display->keyboard(), console, clock, files},
                 ShowOptions{cmd.seed}, hooks)
      .exit_code;
}

}  // namespace moonform::frontends
