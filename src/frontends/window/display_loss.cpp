// SPDX-License-Identifier: GPL-2.0-or-later
#include "window/display_loss.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <cstring>

#include "posix/signal_cleanup.h"
#include "runner/exit_codes.h"

namespace moonform::window {
namespace {

// Ends the run in an orderly way when the X server goes away, by two routes that share this
// message and exit code. One is Xlib's I/O error handler; the other hands the connection's
// descriptor to the signal clean-up. Both leave other video drivers alone.
constexpr const char* kDisplayLost = "the display went away";

int OnDisplayLost(::Display*) {
  posix::EndRunNow(kDisplayLost, runner::kExitClosed);
}

}  // namespace

void EndTheRunWhenTheDisplayGoesAway() {
  // The driver is null until the video subsystem runs, so an earlier call installs nothing.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr || std::strcmp(driver, "x11") != 0) return;
  XSetIOErrorHandler(OnDisplayLost);
}

void EndTheRunWhenTheDisplayConnectionBreaks(SDL_Window* window) {
  if (window == nullptr) {
    posix::SignalCleanup::EndOnLostConnection(-1, nullptr, 0);
    return;
  }
  SDL_SysWMinfo info;
  // SDL reads this version to learn the struct's layout, so it must be set before the query.
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 ||
      info.info.x11.display == nullptr) {
    return;
  }
  posix::SignalCleanup::EndOnLostConnection(ConnectionNumber(info.info.x11.display), kDisplayLost,
                                            runner::kExitClosed);
}

}  // namespace moonform::window
