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
// With `FrontEnd::kDoor` it is the door's run (`RunDoor`): refused in one
// line (`kExitUnavailable`) without a board to send to, ended at the session
// and idle limits as Ctrl-\ ends a run, the application sent from the door.
int RunTerminal(const cli::CommandLine& command_line);

// The SSH door: one show for the caller of an SSH login (what sshd's
// ForceCommand starts), in the terminal of the session. The caller plays in a
// private folder made for the session (`posix::PrivateFolder`) by a child
// process, which this one waits for with the ending signals held back and
// then removes the folder, whatever ended the child; the application goes to
// the board, or waits in this account's outbox. Returns the child's exit
// code (128 + N when signal N ended it).
int RunDoor(const cli::CommandLine& command_line);

}  // namespace moonform::terminal
