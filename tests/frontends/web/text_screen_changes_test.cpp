// SPDX-License-Identifier: GPL-2.0-or-later
#include "web/text_screen_changes.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/clock.h"

namespace moonform::web {
namespace {

using platform::TextScreen;
using platform::VirtualClock;

// What a redraw from the cells needs: the rows written, all of them after a
// scroll or a restore, and the cursor, each told once.
TEST(TextScreenChangesTest, TellsEachChangedRowAndTheCursorOnce) {
  VirtualClock clock;
  TextScreen screen(clock, 80, 25);
  int delays = 0;
  TextScreenChanges changes(screen, [&] { ++delays; });
  const auto changed_rows = [&] {
    std::vector<int> rows;
    for (int y = 0; y < screen.rows(); ++y) {
      if (changes.TakeRow(y)) rows.push_back(y);
    }
    return rows;
  };
  EXPECT_EQ(changed_rows().size(), 25u) << "everything is new at first";
  EXPECT_TRUE(changes.TakeCursor());
  EXPECT_TRUE(changed_rows().empty());
  EXPECT_FALSE(changes.TakeCursor());

  screen.GotoXY(3, 4);
  screen.WriteChar('a');
  screen.GotoXY(0, 9);
  screen.WriteChar('b');
  EXPECT_EQ(changed_rows(), (std::vector<int>{4, 9}));
  EXPECT_TRUE(changes.TakeCursor());

  screen.SetCursorShape(0x26, 0x07);
  EXPECT_TRUE(changed_rows().empty());
  EXPECT_TRUE(changes.TakeCursor());

  screen.GotoXY(0, 24);
  screen.EndLine();  // the bottom row: the screen scrolls
  EXPECT_EQ(changed_rows().size(), 25u);

  screen.Delay(40);
  EXPECT_EQ(delays, 1);
  screen.RestoreTextMode();
  EXPECT_EQ(delays, 2) << "a restore is shown at once";
  EXPECT_EQ(changed_rows().size(), 25u);
}

}  // namespace
}  // namespace moonform::web
