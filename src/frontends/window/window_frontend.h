// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

#include "cli/command_line.h"

namespace moonform::window {

// Whether the desktop window can be opened here, for the program's own choice
// of front-end: a window system must answer (a desktop session). The
// console's graphics device counts only when SDL_VIDEODRIVER names it. When
// not, `why` says why in a few words.
bool WindowAvailable(std::string* why);

// Runs one show in the desktop window as the command line says and returns
// the exit code. When no window can be opened it prints one line naming
// --headless and returns `kExitUnavailable`. Closing the window ends the run
// with `kExitClosed`; the closing screen is written to standard output.
int RunWindow(const cli::CommandLine& command_line);

}  // namespace moonform::window
