// SPDX-License-Identifier: GPL-2.0-or-later
// The router fuzzer's seed corpus and what it found worth keeping: every
// input keeps the router's and the decoders' promises (fuzz/router_harness.h).
#include <gtest/gtest.h>

#include <filesystem>

#include "router_harness.h"
#include "support/files.h"

namespace moonform::testing {
namespace {

TEST(RouterFuzzCorpusTest, EveryInputKeepsThePromises) {
  int inputs = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::string(MOONFORM_FUZZ_CORPUS) + "/router")) {
    SCOPED_TRACE(entry.path().string());
    const std::string bytes = ReadFile(entry.path());
    EXPECT_EQ(
        fuzz::CheckRouterInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
        "");
    ++inputs;
  }
  EXPECT_GE(inputs, 4);
}

}  // namespace
}  // namespace moonform::testing
