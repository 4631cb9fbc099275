// SPDX-License-Identifier: GPL-2.0-or-later
// What the show tells the keyboard it reads keys for: the menu from the start
// of the menu loop, an answer from the start of each answer field, nothing
// from the start of the exit sequence. A front-end shows its hint and its
// on-screen keys by it, so each must come before the first key it is for.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "support/builtin.h"
#include "support/show_rig.h"

namespace moonform::testing {
namespace {

using platform::KeyUse;
using Expected = ScriptedKeyboard::Expected;

struct ShowRun {
  const char* name;
  std::vector<std::uint8_t> keys;
  std::vector<Expected> expected;
};

// Down, Down, ..., Enter picks the line; "x" and Enter answer a question.
std::vector<std::uint8_t> PickLine(int line) {
  std::vector<std::uint8_t> keys;
  for (int n = 1; n < line; ++n) keys.insert(keys.end(), {0, 80});
  keys.push_back(13);
  return keys;
}

ShowRun RoleRun(const char* name, int line, int role) {
  ShowRun run{name, PickLine(line), {{KeyUse::kMenu, 0}}};
  for (std::size_t q = 0; q < BuiltinForm().QuestionCount(static_cast<int>(role)); ++q) {
    run.expected.push_back({KeyUse::kAnswer, run.keys.size()});
    run.keys.insert(run.keys.end(), {'x', 13});
  }
  run.expected.push_back({KeyUse::kNone, run.keys.size()});
  return run;
}

TEST(KeyUseTest, EachKeyLoopIsAnnouncedBeforeItsFirstKey) {
  const std::vector<ShowRun> runs = {
      {"leave", PickLine(kLeave), {{KeyUse::kMenu, 0}, {KeyUse::kNone, PickLine(kLeave).size()}}},
      RoleRun("coder", kCoder, testing::kCoder),
      RoleRun("courier", kCourier, testing::kCourier),
      RoleRun("distro", kDistro, testing::kDistro),
  };
  for (const ShowRun& run : runs) {
    ShowRig rig(run.keys);
    rig.show.StartUp();
    rig.show.MenuLoop();
    rig.show.ExitSequence();
    EXPECT_EQ(rig.keyboard.next, run.keys.size()) << run.name;
    EXPECT_EQ(rig.keyboard.expected, run.expected) << run.name;
  }
}

}  // namespace
}  // namespace moonform::testing
