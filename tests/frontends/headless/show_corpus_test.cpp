// SPDX-License-Identifier: GPL-2.0-or-later
// The fuzzer's seed corpus (and every input it found worth keeping there) as a
// regression test: each file runs as one whole show through the same harness
// the fuzzer uses, so no fuzzer is needed to catch a regression.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "show_harness.h"

namespace moonform::fuzzing {
namespace {

namespace fs = std::filesystem;
using keyscript::ScriptKey;
using keyscript::ScriptWait;
using platform::KeyStroke;

std::vector<fs::path> CorpusFiles() {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(fs::path(MOONFORM_FUZZ_CORPUS) / "show")) {
    if (e.is_regular_file()) files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(ShowCorpusTest, EverySeedRunsAWholeShowThatKeepsItsPromises) {
  const auto files = CorpusFiles();
  ASSERT_FALSE(files.empty()) << "no corpus under " << MOONFORM_FUZZ_CORPUS;
  for (const fs::path& path : files) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(RunFuzzedShow(bytes), "") << path.filename();
  }
}

// The corpus's files are written against this mapping; it must not drift.
TEST(ShowCorpusTest, BytesBecomeKeysAsTheCorpusExpects) {
  const std::vector<std::uint8_t> bytes = {'a',  13,   8,    0xF0, 0xF1, 0xF7, 0xF9,
                                           0xFA, 0xFB, 0xFE, 0xFF, 0xFF, 0x3B, 0xF8,
                                           0x41, 0xF8, 0x00, 0xFE};  // the last FE has no byte
  const auto script = KeysFromBytes(bytes);
  const std::vector<keyscript::ScriptStep> expected = {
      ScriptKey{{'a', 0}}, ScriptKey{{13, 0}},  ScriptKey{{8, 0}},  ScriptKey{{0, 72}},
      ScriptKey{{0, 80}},  ScriptKey{{0, 59}},  ScriptKey{{13, 0}}, ScriptKey{{8, 0}},
      ScriptKey{{0, 45}},  ScriptKey{{255, 0}}, ScriptKey{{0, 59}}, ScriptWait{1},
      ScriptWait{0},
  };
  EXPECT_EQ(script.steps, expected);
  // 'a', 13 and 8 are one character each, an extended key two.
  EXPECT_EQ(FrameLimit(script), kExitFrames + 6 + 5 * 2 + 1);
}

TEST(ShowCorpusTest, WaitsStopAtTheirBudget) {
  std::vector<std::uint8_t> bytes;
  for (int n = 0; n < 100; ++n) bytes.insert(bytes.end(), {0xF8, 63});
  long waited = 0;
  for (const auto& step : KeysFromBytes(bytes).steps) waited += std::get<ScriptWait>(step).frames;
  EXPECT_LE(waited, kWaitBudget);
  EXPECT_GT(waited, kWaitBudget - 63);
}

}  // namespace
}  // namespace moonform::fuzzing
