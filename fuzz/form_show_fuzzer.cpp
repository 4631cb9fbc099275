// SPDX-License-Identifier: GPL-2.0-or-later
// libFuzzer's entry: a form read from arbitrary TOML, then a whole show of it
// driven by arbitrary keys (`RunFuzzedFormShow`).
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "show_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string failure = moonform::fuzzing::RunFuzzedFormShow({data, size});
  if (!failure.empty()) {
    std::fprintf(stderr, "moonform form show fuzzer: %s\n", failure.c_str());
    std::abort();
  }
  return 0;
}
