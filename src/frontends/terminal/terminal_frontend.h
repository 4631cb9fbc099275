// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "cli/command_line.h"

namespace moonform::terminal {

// True when standard input and output are a terminal. Cheap: it looks at the
// file descriptors and writes nothing. (A TERM the show can't use is
// `RunTerminal`'s to report.)
bool TerminalAvailable();

// Runs one show in the terminal on standard input and output and returns the
// exit code. Without a terminal, with TERM unset or "dumb", or in one smaller
// than 56 x 21 cells, it prints one line on standard error and returns
// `kExitUnavailable` at once. Ctrl-\ ends the run with `kExitClosed`; with
// `--stats` the counts line goes to standard error at the end.
// The terminal's modes are back as they were before anything else is
// printed: the runtime-error line of a failed file and the closing screen
// land on the main screen.
int RunTerminal(const cli::CommandLine& command_line);

}  // namespace moonform::terminal
