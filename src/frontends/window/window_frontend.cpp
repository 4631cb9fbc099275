// SPDX-License-Identifier: GPL-2.0-or-later
#include "window/window_frontend.h"

#include <SDL.h>

#include <cstdlib>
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
#include "window/window_text_mode.h"

namespace moonform::window {

bool WindowAvailable(std::string* why) {
  if (!StartVideo(false, why)) return false;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return true;
}

int RunWindow(const cli::CommandLine& cmd) {
  posix::SystemClock clock;
  WindowOptions options;
  if (!ParseRendererChoice(std::getenv("MOONFORM_RENDERER"), &options.renderer)) {
    std::cerr << "moonform: MOONFORM_RENDERER must be gpu or cpu\n";
    return runner::kExitUsage;
  }
  options.fullscreen = cmd.fullscreen;
  if (cmd.form) options.title = cmd.form->title;
  options.aspect = cmd.aspect;
  std::string error;
  std::unique_ptr<WindowDisplay> display = WindowDisplay::Open(options, clock, &error);
  if (!display) {
    std::cerr << "moonform: cannot open a window: " << error
              << "; without a display run it with --headless --keys FILE\n";
    return runner::kExitUnavailable;
  }
  // The closing screen is shown in the window, which stays open for it, and
  // typed on the terminal the program was started from. Only a window closed
  // during the show goes at the tear-down.
  platform::TextScreen console(clock);
  posix::ConsoleHooks hooks(console, [&display] {
    if (display->closed()) display->CloseWindow();
  });
  WindowTextMode text_mode(*display, console, &hooks.mirror());
  posix::PosixFileSystem files;
  // After the window's SDL start, so these handlers are the ones in force: a
  // signal removes an unfinished application file and ends the run at once.
  posix::SignalCleanup signals;
  // A recorded key script holds the seed, so a run without --seed picks its
  // own here, as the show would.
  const std::uint32_t seed = cmd.seed ? *cmd.seed : clock.TimeOfDay();
  capture::SessionCapture capture(cmd.record, capture::Encoding::kOwnThread, cmd.record_keys, seed,
                                  *display, display->keyboard(), console);
  display->set_frame_hook([&capture] { capture.FrameBoundary(); });
  // Ctrl+F12 starts and stops a numbered video beside the screenshots; the
  // title says so while it runs.
  display->set_record_toggle([&capture, dir = options.screenshot_dir] {
    const std::string started = capture.ToggleVideo(dir);
    return started.empty()
               ? std::string()
               : "moonform - recording " + std::filesystem::path(started).filename().string();
  });
  const runner::RunOutcome outcome =
      runner::RunShow(Platform{*display, capture.keyboard(), console, clock, files},
                      ShowOptions{seed, cmd.form.get()}, hooks);
  // The video and the key script are complete before the window waits.
  capture.Finish();
  // The screen stays until a key or the window's close, after the closing
  // messages and after a runtime error alike.
  if (!outcome.halt) {
    text_mode.WaitForDismissal();
  } else if (outcome.halt->kind() == platform::ShowHalted::Kind::kRuntimeError) {
    ShowErrorAndWait(*display, outcome.halt->message());
  }
  if (cmd.stats) std::cerr << display->stats().Line() << "\n" << std::flush;
  return outcome.exit_code;
}

}  // namespace moonform::window
