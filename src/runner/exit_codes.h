// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string_view>

#include "platform/file_system.h"

namespace moonform::runner {

// Exit codes of the program besides the show's own: 0 after a normal run and
// the DOS error number (3, 4, 5, 101, 150) after a failed file operation. None
// of these is a number a file error uses.
inline constexpr int kExitOk = 0;
inline constexpr int kExitUsage = 2;          // a malformed command line or key script
inline constexpr int kExitScriptUsedUp = 65;  // the headless key script ran out of keys
inline constexpr int kExitBadForm = 65;       // a form file with faults (a data error too)
inline constexpr int kExitClosed = 66;        // the window was closed before the end
inline constexpr int kExitUnavailable = 69;   // the requested front-end can't start here
inline constexpr int kExitCantCreate = 73;    // --print-form's files are there already
inline constexpr int kExitOutputFailed = 74;  // a picture or screen file couldn't be written
inline constexpr int kExitStillWaiting = 75;  // --send-outbox: some applications wait still
// A run ended by signal n exits with 128 + n, as shells report it.
inline constexpr int kExitSignalBase = 128;

// Every code the program exits with and what it means to the user, in the
// order `--help` lists them (the manual page's EXIT STATUS has the same
// codes; tests/packaging/manual_matches_help.sh compares them). The signal
// row stands for 128 + N.
struct ExitCodeMeaning {
  int code;
  std::string_view meaning;
};
inline constexpr ExitCodeMeaning kExitCodes[] = {
    {kExitOk, "the show ran to its end"},
    {platform::dos_error::kPathNotFound,
     "the application file's path was not found, or the disk can't hold its name"},
    {platform::dos_error::kTooManyOpenFiles, "too many open files"},
    {platform::dos_error::kAccessDenied, "access to the application file was denied"},
    {platform::dos_error::kDiskWrite, "disk full or an incomplete write"},
    {platform::dos_error::kWriteProtected, "the disk is write-protected"},
    {kExitUsage, "a malformed command line or key script"},
    {kExitScriptUsedUp,
     "the headless key script was used up before the show ended, or the form file is bad (each "
     "fault named with its line and column)"},
    {kExitClosed,
     "the window was closed, its display went away, or Ctrl-\\ was pressed in the terminal, "
     "before the show ended (an application file already saved stays)"},
    {kExitUnavailable, "the requested front-end can't start here"},
    {kExitCantCreate, "--print-form found its files there already"},
    {kExitOutputFailed,
     "a picture, the screen file, the closing text or a form couldn't be written"},
    {kExitStillWaiting,
     "--send-outbox could not send every application; those wait in the outbox for the next try"},
    {kExitSignalBase, "the run was ended by signal N"},
};
static_assert(kExitScriptUsedUp == kExitBadForm, "one row says both");

}  // namespace moonform::runner
