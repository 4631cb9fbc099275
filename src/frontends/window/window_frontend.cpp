#include "window/window_frontend.h"

#include <SDL.h>

#include <filesystem>
#include <iostream>

#include "capture/session_capture.h"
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
  SignalCleanup signals(&files);
  // A recorded key script holds the seed, so a run without --seed picks its
  // own here, as the show would. The recording outlives the window, which
  // the hooks close before the closing screen.
  const std::uint32_t seed = cmd.seed ? *cmd.seed : clock.TimeOfDay();
  capture::SessionCapture capture(cmd.record, capture::Encoding::kOwnThread, cmd.record_keys, seed,
                                  *display, display->keyboard(), console);
  display->set_frame_hook([&capture] { capture.FrameBoundary(); });
  // Ctrl+F12 starts and stops a numbered video beside the screenshots; the
  // title says so while it runs.
  display->set_record_toggle([&capture, dir = options.screenshot_dir] {
    const std::string started = capture.ToggleVideo(dir);
    return started.empty()
               ? std::string("moonform")
               : "moonform - recording " + std::filesystem::path(started).filename().string();
  });
  const int exit_code = RunShow(Platform{*display, capture.keyboard(), console, clock, files},
                                ShowOptions{seed}, hooks)
                            .exit_code;
  capture.Finish();
  return exit_code;
}

}  // namespace moonform::frontends
