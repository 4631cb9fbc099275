// SPDX-License-Identifier: GPL-2.0-or-later
// The entry of the small modules the program-module test opens
// (test_module.cpp, built once as it should be and once of each fault).
#pragma once

#include <cstdint>

#include "posix/program_module.h"

namespace moonform::testing {

extern "C" struct TestModuleEntry {
  static constexpr std::uint32_t kAbiVersion = 7;
  posix::ModuleEntryHead head;
  int (*answer)();
};

inline constexpr const char* kTestModuleEntryName = "moonform_test_module_entry";

}  // namespace moonform::testing
