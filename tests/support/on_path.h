// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Whether a tool the tests and benchmarks drive (Xvfb, xdotool, tmux) is
// installed.

#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>

namespace moonform::testing {

// True when an executable named `tool` stands in a directory of PATH.
inline bool OnPath(const std::string& tool) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (!dir.empty() && ::access((dir + "/" + tool).c_str(), X_OK) == 0) return true;
  }
  return false;
}

}  // namespace moonform::testing
