// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "headless/headless_frontend.h"
#include "platform/halt.h"
#include "runner/exit_codes.h"

namespace moonform::headless {
namespace {

// Checks how a key script feeds a program that polls for keys, and that virtual time follows the
// frame count. Rig joins one clock, display and keyboard. The tests call KeyPressed to move the
// script on and offer a key, ReadKey to take characters, and WaitFrame to let waits run down.
// Shots are recorded with their frame number, so their timing is compared too.
struct Rig {
  explicit Rig(const char* text) : display(clock, "") {
    std::string error;
    auto parsed = keyscript::ParseKeyScript(text, &error);
    EXPECT_TRUE(parsed) << error;
    keyboard = std::make_unique<HeadlessKeyboard>(
        std::move(*parsed), display, [this](const std::string& n) {
          shots.push_back(n + "@" + std::to_string(display.frames()));
        });
  }
  // The order matters: the display is built on the clock and the keyboard on the display, so each
  // is destroyed after its user.
  platform::VirtualClock clock;
  HeadlessDisplay display;
  std::unique_ptr<HeadlessKeyboard> keyboard;
  std::vector<std::string> shots;
};

TEST(HeadlessKeyboardTest, OffersTheNextKeyOnlyWhenTheBufferIsEmpty) {
  Rig rig("type ab\nkey Up\n");
  EXPECT_TRUE(rig.keyboard->KeyPressed());
  EXPECT_TRUE(rig.keyboard->KeyPressed()) << "a second test finds the same key";
  EXPECT_EQ(rig.keyboard->ReadKey(), 'a');
  EXPECT_TRUE(rig.keyboard->KeyPressed());
  EXPECT_EQ(rig.keyboard->ReadKey(), 'b');
  EXPECT_TRUE(rig.keyboard->KeyPressed());
  // Up is one script entry but two reads, 0 and then 72.
  EXPECT_EQ(rig.keyboard->ReadKey(), 0);
  EXPECT_TRUE(rig.keyboard->KeyPressed()) << "an extended key's two characters come together";
  EXPECT_EQ(rig.keyboard->ReadKey(), 72);
}

TEST(HeadlessKeyboardTest, WaitsCountFramesAndShotsFollowTheKeysBeforeThem) {
  Rig rig("wait 2\nshot first\nkey Enter\nshot second\nwait 1\nkey Esc\n");
  EXPECT_FALSE(rig.keyboard->KeyPressed());
  rig.display.WaitFrame();
  EXPECT_FALSE(rig.keyboard->KeyPressed());
  rig.display.WaitFrame();
  EXPECT_TRUE(rig.keyboard->KeyPressed());
  EXPECT_EQ(rig.shots, std::vector<std::string>{"first@2"});
  EXPECT_TRUE(rig.keyboard->KeyPressed()) << "the Enter is still unread";
  EXPECT_EQ(rig.shots.size(), 1u);
  EXPECT_EQ(rig.keyboard->ReadKey(), 13);
  rig.display.WaitFrame();
  EXPECT_FALSE(rig.keyboard->KeyPressed());
  // The second shot is taken by the key test at frame 3, not by the read at frame 2. The one-frame
  // wait counts from there, so Esc comes at frame 4.
  EXPECT_EQ(rig.shots, (std::vector<std::string>{"first@2", "second@3"}));
  rig.display.WaitFrame();
  EXPECT_TRUE(rig.keyboard->KeyPressed());
  EXPECT_EQ(rig.keyboard->ReadKey(), 27);
}

TEST(HeadlessKeyboardTest, AKeyTestAfterTheScriptEndsTheRun) {
  Rig rig("key Enter\n");
  EXPECT_TRUE(rig.keyboard->KeyPressed());
  // An unread Enter would make the next key test return true instead of ending the run.
  rig.keyboard->ReadKey();
  try {
    rig.keyboard->KeyPressed();
    FAIL() << "expected the run to end";
  } catch (const platform::ShowHalted& halt) {
    EXPECT_EQ(halt.exit_code(), runner::kExitScriptUsedUp);
    EXPECT_NE(halt.message().find("key script is used up"), std::string::npos);
  }
}

TEST(HeadlessDisplayTest, EachFrameCostsOnePeriodOfVirtualTime) {
  platform::VirtualClock clock;
  HeadlessDisplay display(clock, "");
  for (int i = 0; i < 701; ++i) display.WaitFrame();
  EXPECT_EQ(display.frames(), 701);
  // The tolerance covers the whole sum: 1 ms over 701 frames allows about 1.4 microseconds of
  // error a frame.
  EXPECT_NEAR(static_cast<double>(clock.Now()) / 1e9, 701 / platform::kFrameRateHz, 1e-3);
}

}  // namespace
}  // namespace moonform::headless
