#include "window/window_frontend.h"

#include <SDL.h>

#include <iostream>

#include "common/exit_codes.h"
#include "common/system_clock.h"
#include "flow/show.h"
#include "headless/headless_frontend.h"
#include "platform/halt.h"
#include "window/temporary_stand_ins.h"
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
  temporary::LineConsole console;
  temporary::CurrentDirectoryFiles files;

  try {
    Show show(Platform{*display, display->keyboard(), console, clock, files},
              ShowOptions{cmd.seed});
    return show.Run();
  } catch (const platform::ShowHalted& halt) {
    display.reset();
    std::cout.flush();
    PrintHaltMessage(halt);
    return halt.exit_code();
  }
}

}  // namespace moonform::frontends
