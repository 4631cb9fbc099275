// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

namespace moonform::runner {

// Exit codes of the program besides the show's own: 0 after a normal run and
// the DOS error number (3, 4, 5, 101, 150) after a failed file operation. None
// of these is a number a file error uses.
inline constexpr int kExitUsage = 2;          // a malformed command line or key script
inline constexpr int kExitScriptUsedUp = 65;  // the headless key script ran out of keys
inline constexpr int kExitBadForm = 65;       // a form file with faults (a data error too)
inline constexpr int kExitClosed = 66;        // the window was closed before the end
inline constexpr int kExitUnavailable = 69;   // the requested front-end can't start here
inline constexpr int kExitCantCreate = 73;    // --print-form's files are there already
inline constexpr int kExitOutputFailed = 74;  // a picture or screen file couldn't be written
// A run ended by signal n exits with 128 + n, as shells report it.
inline constexpr int kExitSignalBase = 128;

}  // namespace moonform::runner
