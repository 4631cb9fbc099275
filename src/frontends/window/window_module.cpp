// SPDX-License-Identifier: GPL-2.0-or-later
// The window module's one exported symbol (everything else in it is hidden).
#include "window/window_module.h"

#include "window/window_frontend.h"

extern "C" __attribute__((visibility("default"))) const moonform::window::WindowEntry*
moonform_window_entry() {
  static constexpr moonform::window::WindowEntry kEntry = {
      moonform::cli::kVersion,
      sizeof(moonform::cli::CommandLine),
      moonform::window::WindowAvailable,
      moonform::window::RunWindow,
  };
  return &kEntry;
}
