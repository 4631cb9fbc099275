// SPDX-License-Identifier: GPL-2.0-or-later
// libFuzzer entry point for the board's router and its decoders (see
// router_harness.h).
#include <cstdio>
#include <cstdlib>

#include "router_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string broken = moonform::fuzz::CheckRouterInput(data, size);
  if (!broken.empty()) {
    std::fprintf(stderr, "router fuzzer: %s\n", broken.c_str());
    std::abort();
  }
  return 0;
}
