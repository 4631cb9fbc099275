// SPDX-License-Identifier: GPL-2.0-or-later
// The window front-end is a module of its own, `moonform-window.so`: it
// alone links SDL2 and Xlib (and through them some fifty libraries), so a
// run that opens no window never loads them. The program opens it only to
// ask for a window or to open one, and finds in it one entry point.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "cli/command_line.h"
#include "cli/version.h"
#include "posix/program_module.h"

namespace moonform::window {

inline constexpr const char* kWindowModuleName = "moonform-window.so";
inline constexpr const char* kWindowEntryName = "moonform_window_entry";

// What the module offers, its one exported constant (`kWindowEntryName`):
// `WindowAvailable` and `RunWindow` (window_frontend.h) as C functions, and
// what it was built with, so that a module of another build (another
// command line, which crosses as it is) is refused instead of called.
extern "C" struct WindowEntry {
  static constexpr std::uint32_t kAbiVersion = 2;
  posix::ModuleEntryHead head;
  const char* version;
  std::size_t command_line_size;
  // 1 when a window can open here; 0 with why not in `why` (`size` bytes).
  int (*available)(char* why, std::size_t size);
  int (*run)(const cli::CommandLine* command_line);
};

// Whether `entry` was built with this program's version and command line.
inline bool Matches(const WindowEntry& entry) {
  return std::string(entry.version) == cli::kVersion &&
         entry.command_line_size == sizeof(cli::CommandLine);
}

}  // namespace moonform::window
