// SPDX-License-Identifier: GPL-2.0-or-later
// A module for the program-module test: its entry's version and size as the
// build says (TEST_MODULE_VERSION, TEST_MODULE_EXTRA_BYTES), so that one
// build matches the program and the others don't.
#include "test_module.h"

namespace {

int Answer() {
  return 42;
}

}  // namespace

extern "C" __attribute__((visibility("default")))
const moonform::testing::TestModuleEntry moonform_test_module_entry = {
    {TEST_MODULE_VERSION, sizeof(moonform::testing::TestModuleEntry) + TEST_MODULE_EXTRA_BYTES},
    Answer,
};
