// SPDX-License-Identifier: GPL-2.0-or-later
// libFuzzer's entry: a form read from arbitrary TOML, then a whole show of it
// driven by arbitrary keys (`RunFuzzedFormShow`).
#include <cstddef>
#include <cstdint>

#include "show_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  moonform::fuzzing::AbortOnBrokenPromise("moonform form show fuzzer",
                                          moonform::fuzzing::RunFuzzedFormShow({data, size}));
  return 0;
}
