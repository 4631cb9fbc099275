// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

namespace moonform::posix {

// Opens /dev/null on each of standard input, output and error that the
// program was started without (a desktop launcher or a daemon may close
// them), so that no file the program opens later takes one of those numbers
// and receives text meant for the terminal. Call first thing in main.
void EnsureStandardStreams();

}  // namespace moonform::posix
