// SPDX-License-Identifier: GPL-2.0-or-later
// libFuzzer entry point for the form file reader: TOML text, a NUL, and a PNG
// for the form's logo (see form_harness.h).
#include <cstdio>
#include <cstdlib>

#include "form_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string broken = moonform::fuzz::CheckFormInput(data, size);
  if (!broken.empty()) {
    std::fprintf(stderr, "form fuzzer: %s\n", broken.c_str());
    std::abort();
  }
  return 0;
}
