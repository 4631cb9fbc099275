// SPDX-License-Identifier: GPL-2.0-or-later
#include "flow/show.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/clock.h"
#include "support/builtin.h"
#include "support/fakes.h"
#include "support/show_rig.h"

namespace moonform {
namespace {

using testing::ShowRig;

TEST(ShowTest, StartUpLoadsTheGrayRampAndKeepsTheDefaultColoursBelow32) {
  ShowRig rig;
  rig.show.StartUp();
  const platform::Palette& p = rig.display.palette();
  // Entries 32 to 255 hold a quarter of their index in all three channels, so the ramp runs from 8
  // at entry 32 to 63 at entry 255, the top of a 6-bit channel. ASSERT stops at the first wrong
  // entry instead of reporting up to 224 of them.
  for (std::size_t i = 32; i <= 255; ++i) {
    const auto v = static_cast<std::uint8_t>(i / 4);
    ASSERT_EQ(p[i], (platform::Rgb6{v, v, v})) << i;
  }
  EXPECT_EQ(p[32], (platform::Rgb6{8, 8, 8}));
  for (std::size_t i = 0; i < 32; ++i) EXPECT_EQ(p[i], platform::DefaultVgaPalette()[i]) << i;
  EXPECT_EQ(rig.show.menu_choice(), 1);
  EXPECT_EQ(rig.display.frames, 0) << "nothing moves before the menu loop";
  EXPECT_EQ(rig.show.starfield().star(1).ScreenX, 160);
  // The tick already stands at 1 before any pass; the pass counts in the next test start from this
  // value.
  EXPECT_EQ(rig.show.starfield().script.ScriptTick, 1);
}

// One menu pass per character, as the keyboard delivers them.
TEST(ShowTest, MenuLoopKeyTable) {
  // An arrow key takes two bytes, 0 and then its code, so it needs two passes. The codes 80 and 72
  // are also the characters 'P' and 'H', which is why the capitals move the choice without a
  // leading 0: P, P, H goes 1, 2, 3, 2. Six Downs stop at 5 and Up stays at 1, so the choice
  // doesn't wrap.
  const struct {
    const char* what;
    std::vector<std::uint8_t> keys;
    int choice;
  } cases[] = {
      {"Down", {0, 80}, 2},
      {"Down twice", {0, 80, 0, 80}, 3},
      {"Down past Leave", {0, 80, 0, 80, 0, 80, 0, 80, 0, 80, 0, 80}, 5},
      {"Up on line 1", {0, 72}, 1},
      {"Down then Up", {0, 80, 0, 80, 0, 72}, 2},
      {"capital P and H move", {'P', 'P', 'H'}, 2},
      {"lower-case p and h only redraw", {'p', 'h', 'p'}, 1},
      {"Space does nothing", {' ', ' '}, 1},
      {"Esc and Ctrl-C only redraw", {27, 3, 0}, 1},
  };
  for (const auto& c : cases) {
    ShowRig rig(c.keys);
    rig.show.StartUp();
    for (std::size_t i = 0; i < c.keys.size(); ++i) rig.show.MenuPass();
    EXPECT_EQ(rig.show.menu_choice(), c.choice) << c.what;
    EXPECT_FALSE(rig.show.menu_done()) << c.what;
    EXPECT_EQ(rig.display.frames, static_cast<int>(c.keys.size())) << "one frame per pass";
    EXPECT_EQ(rig.show.starfield().script.ScriptTick, 1 + static_cast<int>(c.keys.size()));
  }
}

TEST(ShowTest, OneCharacterIsReadPerPass) {
  ShowRig rig({0, 80, 0, 80});
  rig.show.StartUp();
  rig.show.MenuPass();
  EXPECT_EQ(rig.show.menu_choice(), 1) << "the 0 of the arrow key";
  rig.show.MenuPass();
  EXPECT_EQ(rig.show.menu_choice(), 2);
  EXPECT_EQ(rig.keyboard.next, 2u);
}

TEST(ShowTest, EnterOnLeaveEndsTheMenuWithoutAFile) {
  // Four Downs of two bytes each and one Enter make nine passes, hence the nine frames expected
  // below; the choice goes from 1 to 5.
  ShowRig rig({0, 80, 0, 80, 0, 80, 0, 80, 13});
  rig.show.StartUp();
  rig.show.MenuLoop();
  EXPECT_TRUE(rig.show.menu_done());
  EXPECT_EQ(rig.show.menu_choice(), testing::kLeave);
  EXPECT_FALSE(rig.show.app_written());
  EXPECT_EQ(rig.display.frames, 9) << "the Enter pass still ends with its frame";
  EXPECT_FALSE(rig.files.created);
}

TEST(ShowTest, ALeaveRunFadesToBlackInSixtyFourFramesAndWritesNothing) {
  ShowRig rig({0, 80, 0, 80, 0, 80, 0, 80, 13});
  std::vector<platform::Palette> palettes;
  std::vector<std::int16_t> ticks;
  rig.display.on_frame = [&](testing::TestDisplay& d) {
    palettes.push_back(d.palette());
    ticks.push_back(rig.show.starfield().script.ScriptTick);
  };
  EXPECT_EQ(rig.show.Run(), 0);
  EXPECT_FALSE(rig.files.created);
  EXPECT_TRUE(rig.console.restored);

  // Fewer than 64 frames would make the unsigned subtraction below wrap, so the test stops here.
  ASSERT_GE(palettes.size(), 64u);
  const std::size_t fade_start = palettes.size() - 64;
  EXPECT_EQ(palettes[fade_start - 1][255], (platform::Rgb6{63, 63, 63})) << "before the fade";
  for (std::size_t k = 0; k < 64; ++k) {
    // White loses one level a frame: 62 at k = 0, 0 at k = 62. The last frame stays at 0, since 62
    // - 63 would wrap to 255 in the cast.
    const auto level = static_cast<std::uint8_t>(k < 63 ? 62 - k : 0);
    EXPECT_EQ(palettes[fade_start + k][255], (platform::Rgb6{level, level, level})) << k;
    // The stars stand still while the picture darkens.
    EXPECT_EQ(ticks[fade_start + k], ticks[fade_start - 1]);
  }
  // Entry 255 alone was followed above; here the whole palette must have reached black.
  for (const platform::Rgb6& c : palettes.back()) EXPECT_EQ(c, (platform::Rgb6{0, 0, 0}));
}

TEST(ShowTest, TheSameSeedGivesTheSameFrames) {
  auto run = [](std::uint32_t seed) {
    ShowRig rig({0, 80, 0, 80, 0, 80, 0, 80, 13});
    std::vector<platform::FrameBuffer> frames;
    rig.display.on_frame = [&](testing::TestDisplay& d) { frames.push_back(d.frame()); };
    // The rig's own show is not run: a second one, on the same fakes, takes the seed under test.
    Show show{Platform{rig.display, rig.keyboard, rig.console, rig.clock, rig.files},
              ShowOptions{seed, BuiltinForm()}};
    show.Run();
    return frames;
  };
  const auto a = run(99);
  EXPECT_EQ(a, run(99));
  // One differing frame is enough for this to pass.
  EXPECT_NE(a, run(100));
}

}  // namespace
}  // namespace moonform
