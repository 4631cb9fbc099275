// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include "flow/show.h"
#include "platform/clock.h"
#include "platform/text_screen.h"
#include "support/fakes.h"

namespace moonform {
namespace {

// A whole run that leaves through the menu ends on the closing screen: the
// credit lines on the text screen and the low cursor visible.
TEST(ShowClosingTest, RunEndsWithTheClosingScreen) {
  testing::TestDisplay display;
  testing::ScriptedKeyboard keyboard({0, 80, 0, 80, 0, 80, 0, 80, 13});  // Down x4, Enter
  platform::VirtualClock clock;
  platform::TextScreen screen(clock);
  testing::MemoryFileSystem files;
  Show show(Platform{display, keyboard, screen, clock, files}, ShowOptions{7, BuiltinForm()});

  EXPECT_EQ(show.Run(), 0);
  EXPECT_FALSE(show.app_written());
  std::string credit;
  for (int x = 0; x < 69; ++x) credit += static_cast<char>(screen.Cell(x, 1).ch);
  EXPECT_EQ(credit, "This Application Generator is code in only 7\xAB houerz by K-Lumen while");
  EXPECT_EQ(screen.Cell(0, 2).ch, 'I');
  EXPECT_EQ(screen.CursorY(), 3);
  EXPECT_TRUE(screen.CursorLow());
  EXPECT_FALSE(files.created);
}

}  // namespace
}  // namespace moonform
