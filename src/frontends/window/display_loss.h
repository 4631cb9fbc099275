// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

struct SDL_Window;

namespace moonform::window {

// When the window system's connection breaks (the X server stopped, the
// remote desktop dropped), Xlib calls a handler and then ends the process
// itself with status 1. This sets that handler to end the run as a closed
// window does: the same clean-up as a signal's, one line on standard error
// ("moonform: the display went away; nothing was saved", or the saved
// file's name) and exit code `kExitClosed`. Call once the video subsystem is
// running on X11; elsewhere it does nothing.
void EndTheRunWhenTheDisplayGoesAway();

// A write to a connection whose server is gone raises SIGPIPE before Xlib
// sees the loss; once the window exists, that SIGPIPE ends the run as the
// loss does (`posix::SignalCleanup::EndOnLostConnection` on the window's X
// connection). Elsewhere than on X11 it does nothing; with nullptr (the
// video about to stop) the connection is forgotten.
void EndTheRunWhenTheDisplayConnectionBreaks(SDL_Window* window);

}  // namespace moonform::window
