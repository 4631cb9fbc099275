// SPDX-License-Identifier: GPL-2.0-or-later
// The window module's one exported symbol (everything else in it is hidden).
#include "window/window_module.h"

#include "window/window_frontend.h"

namespace {

int Available(char* why, std::size_t size) {
  std::string reason;
  if (moonform::window::WindowAvailable(&reason)) return 1;
  moonform::posix::PutModuleError(reason, why, size);
  return 0;
}

int Run(const moonform::cli::CommandLine* command_line) {
  return moonform::window::RunWindow(*command_line);
}

}  // namespace

extern "C" __attribute__((visibility("default")))
const moonform::window::WindowEntry moonform_window_entry = {
    {moonform::window::WindowEntry::kAbiVersion, sizeof(moonform::window::WindowEntry)},
    moonform::cli::kVersion,
    sizeof(moonform::cli::CommandLine),
    Available,
    Run,
};
