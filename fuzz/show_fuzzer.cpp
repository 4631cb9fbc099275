// SPDX-License-Identifier: GPL-2.0-or-later
// libFuzzer entry point: every input is one whole show (see show_harness.h);
// a broken promise aborts with the harness's line, so the fuzzer keeps the
// input as a crash.
#include <cstddef>
#include <cstdint>

#include "show_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  moonform::fuzzing::AbortOnBrokenPromise("moonform show fuzzer",
                                          moonform::fuzzing::RunFuzzedShow({data, size}));
  return 0;
}
