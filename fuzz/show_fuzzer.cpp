// SPDX-License-Identifier: GPL-2.0-or-later
// libFuzzer entry point: every input is one whole show (see show_harness.h);
// a broken promise aborts with the harness's line, so the fuzzer keeps the
// input as a crash.
#include <cstdio>
#include <cstdlib>

#include "show_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string failure = moonform::fuzzing::RunFuzzedShow({data, size});
  if (!failure.empty()) {
    std::fprintf(stderr, "moonform show fuzzer: %s\n", failure.c_str());
    std::abort();
  }
  return 0;
}
