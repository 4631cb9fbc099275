// SPDX-License-Identifier: GPL-2.0-or-later
// libFuzzer entry point for the board's application reader: the bytes of a
// file sent as an application (see application_harness.h).
#include <cstdio>
#include <cstdlib>

#include "application_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string broken = moonform::fuzz::CheckApplicationInput(data, size);
  if (!broken.empty()) {
    std::fprintf(stderr, "application fuzzer: %s\n", broken.c_str());
    std::abort();
  }
  return 0;
}
