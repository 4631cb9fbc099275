// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

#include "window/window_module.h"

namespace moonform::frontends {

// The window module's entry, opened the first time it is asked for and kept
// for the process; null, with `why` saying why in a few words, when the
// module is missing, can't be loaded (its libraries aren't there) or is of
// another build.
const window::WindowEntry* WindowModule(std::string* why);

// Whether anything here could answer a window's request, judged from the
// environment alone, so that a run in a text console or over ssh doesn't load
// the window's libraries just to hear there is no display: an X display named
// in DISPLAY, a Wayland compositor's socket (WAYLAND_DISPLAY, else
// wayland-0, in XDG_RUNTIME_DIR), or a video driver named in SDL_VIDEODRIVER.
// These are the only ways the window starts when the program chooses it.
bool WindowSystemNamed();

}  // namespace moonform::frontends
