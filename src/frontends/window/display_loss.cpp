// SPDX-License-Identifier: GPL-2.0-or-later
#include "window/display_loss.h"

#include <SDL.h>
#include <X11/Xlib.h>

#include <cstring>

#include "posix/signal_cleanup.h"
#include "runner/exit_codes.h"

namespace moonform::window {
namespace {

// Turns Xlib's fatal connection error into the program's own end of run, through a handler
// installed only when SDL reports its x11 driver.
int OnDisplayLost(::Display*) {
  posix::EndRunNow("the display went away", runner::kExitClosed);
}

}  // namespace

void EndTheRunWhenTheDisplayGoesAway() {
  const char* driver = SDL_GetCurrentVideoDriver();
  // SDL gives a null name while no video driver is initialised.
  if (driver == nullptr || std::strcmp(driver, "x11") != 0) return;
  XSetIOErrorHandler(OnDisplayLost);
}

}  // namespace moonform::window
