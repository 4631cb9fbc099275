// SPDX-License-Identifier: GPL-2.0-or-later
#include "flow/menu.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <set>
#include <string>

#include "flow/show.h"
#include "support/fakes.h"
#include "support/picture.h"
#include "support/show_rig.h"

namespace moonform {
namespace {

// The menu's neighbourhood: the arrows' boxes, the erase passes above line 1
// and below line 5, and the words.
constexpr int kX0 = 95, kY0 = 85, kX1 = 225, kY1 = 160;

// A colour no menu pass writes, standing for whatever lay on the screen
// before (stars, say): it shows which pixels the menu wrote and which it
// left alone.
constexpr std::uint8_t kBackground = 20;

const testing::Legend kLegend = {
    {0, '.'},   {kBackground, ':'}, {52, 'a'},  {78, 'b'},  {104, 'c'}, {130, 'd'},
    {156, 'e'}, {182, 'f'},         {208, 'g'}, {235, 'h'}, {255, '#'},
};

constexpr int SelY(int choice) {
  return 90 + 10 * choice;
}

// The arrow sprite's shade at row r, column c.
std::uint8_t ArrowAt(int r, int c) {
  return RoleMenu::Arrow[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
}

class RoleMenuTest : public ::testing::Test {
 protected:
  std::uint8_t At(int x, int y) const {
    return display.frame()[static_cast<std::size_t>(320 * y + x)];
  }

  testing::TestDisplay display;
  testing::NullConsole console;
  Vga vga{display};
  Font font{vga, GlyphSets::kOriginal};
  RoleMenu menu{vga, font, BuiltinForm()};
};

// The picture for each selected line, drawn over a filled screen so that the
// golden shows the painted boxes and the erased arrow shapes as well.
TEST_F(RoleMenuTest, PictureForEveryChoice) {
  for (int choice = 1; choice <= 5; ++choice) {
    display.frame().fill(kBackground);
    menu.DrawMenu(static_cast<std::uint8_t>(choice));
    testing::ExpectGolden("menu/choice" + std::to_string(choice) + ".txt",
                          testing::Picture(display.frame(), kX0, kY0, kX1, kY1, kLegend));
    // Nothing else of the window changes, the hidden tail included.
    for (std::size_t offset = 0; offset < display.frame().size(); ++offset) {
      const int x = static_cast<int>(offset % 320), y = static_cast<int>(offset / 320);
      if (x >= kX0 && x <= kX1 && y >= kY0 && y <= kY1) continue;
      ASSERT_EQ(display.frame()[offset], kBackground)
          << "choice " << choice << " wrote (" << x << "," << y << ")";
    }
  }
}

// Where the arrows stand: the left one's box at columns 100..121 from SelY
// down, the right one its mirror about the screen's middle one row higher,
// and both boxes painted in every cell.
TEST_F(RoleMenuTest, ArrowsFrameTheSelectedLine) {
  for (int choice = 1; choice <= 5; ++choice) {
    display.frame().fill(kBackground);
    menu.DrawMenu(static_cast<std::uint8_t>(choice));
    for (int r = 0; r < RoleMenu::kArrowHeight; ++r) {
      for (int c = 0; c < RoleMenu::kArrowWidth; ++c) {
        EXPECT_EQ(At(100 + c, SelY(choice) + r), ArrowAt(r, c)) << choice;
        EXPECT_EQ(At(219 - c, SelY(choice) + r - 1), ArrowAt(r, c)) << choice;
      }
    }
  }
}

TEST_F(RoleMenuTest, ArrowSpriteIsSymmetricAndShaded) {
  const std::set<int> shades = {0, 52, 78, 104, 130, 156, 182, 208, 235};
  for (int r = 0; r < RoleMenu::kArrowHeight; ++r)
    for (int c = 0; c < RoleMenu::kArrowWidth; ++c) {
      EXPECT_EQ(ArrowAt(r, c), ArrowAt(8 - r, c)) << r << "," << c;
      EXPECT_TRUE(shades.count(ArrowAt(r, c))) << r << "," << c;
    }
  EXPECT_EQ(RoleMenu::Arrow[4][21], 104);  // the point
  EXPECT_EQ(RoleMenu::Arrow[0][15], 0);    // the shaft ends at column 15
  EXPECT_EQ(RoleMenu::Arrow[2][15], 78);
}

// The words sit centred between the arrows: the widest, courier, spans
// columns 135 to 184, and every word lies on its own seven rows.
TEST_F(RoleMenuTest, WordsAreCentredBetweenTheArrows) {
  display.frame().fill(0);
  menu.DrawMenu(3);
  for (int line = 1; line <= 5; ++line) {
    int left = 999, right = -1;
    for (int y = SelY(line); y < SelY(line) + 7; ++y)
      for (int x = 122; x < 198; ++x)
        if (At(x, y) == 255) {
          left = std::min(left, x);
          right = std::max(right, x);
        }
    EXPECT_GE(left, 122) << line;
    EXPECT_LE(right, 197) << line;
    EXPECT_LE(std::abs((left + right) - 319), 8) << line;
    if (line == 2) {
      EXPECT_EQ(left, 135);
      EXPECT_EQ(right, 184);
    }
  }
}

// A move is one line at a time; the redraw removes the arrows of the line
// left, and redrawing without a move changes nothing visible.
TEST_F(RoleMenuTest, RedrawAfterAMoveLeavesOnlyTheNewArrows) {
  testing::TestDisplay fresh;
  Vga fresh_vga{fresh};
  Font fresh_font{fresh_vga, GlyphSets::kOriginal};
  RoleMenu fresh_menu{fresh_vga, fresh_font, BuiltinForm()};
  for (int from = 1; from <= 5; ++from) {
    for (int to : {from - 1, from, from + 1}) {
      if (to < 1 || to > 5) continue;
      display.frame().fill(0);
      menu.DrawMenu(static_cast<std::uint8_t>(from));
      menu.DrawMenu(static_cast<std::uint8_t>(to));
      fresh.frame().fill(0);
      fresh_menu.DrawMenu(static_cast<std::uint8_t>(to));
      EXPECT_TRUE(display.frame() == fresh.frame()) << from << " -> " << to;
    }
  }
}

// The show draws the menu at start-up and redraws it for every key character
// but a blank, after the move the character makes.
class ShowMenuTest : public ::testing::Test, protected testing::ShowRig {
 protected:
  // The menu region with the stars (entries 16..31, drawn on 0) taken out.
  std::string Menu(const platform::FrameBuffer& frame) {
    platform::FrameBuffer copy = frame;
    for (auto& v : copy)
      if (v >= 16 && v <= 31) v = 0;
    return testing::Picture(copy, kX0, kY0, kX1, kY1, kLegend);
  }
  std::string Expected(int choice) {
    testing::TestDisplay d;
    Vga v{d};
    Font f{v, GlyphSets::kOriginal};
    RoleMenu m{v, f, BuiltinForm()};
    m.DrawMenu(static_cast<std::uint8_t>(choice));
    return testing::Picture(d.frame(), kX0, kY0, kX1, kY1, kLegend);
  }
};

TEST_F(ShowMenuTest, StartUpDrawsLineOneAndKeysMoveAndRedraw) {
  show.StartUp();
  EXPECT_EQ(Menu(display.frame()), Expected(1));

  // Down arrives as 0 and then 80: the 0 only redraws, the 80 moves.
  keyboard.keys = {0, 80, 'P', 72, 'h'};
  show.MenuPass();
  EXPECT_EQ(show.menu_choice(), 1);
  EXPECT_EQ(Menu(display.frame()), Expected(1));
  show.MenuPass();
  EXPECT_EQ(show.menu_choice(), 2);
  EXPECT_EQ(Menu(display.frame()), Expected(2));
  show.MenuPass();
  EXPECT_EQ(show.menu_choice(), 3);
  EXPECT_EQ(Menu(display.frame()), Expected(3));
  show.MenuPass();
  EXPECT_EQ(show.menu_choice(), 2);
  EXPECT_EQ(Menu(display.frame()), Expected(2));
  show.MenuPass();  // lower-case h: a redraw only
  EXPECT_EQ(show.menu_choice(), 2);
  EXPECT_EQ(Menu(display.frame()), Expected(2));
}

// Whether a pass redrew shows in a marker put where the erase-above pass
// clears: inside the shape of the arrows of the line above.
TEST_F(ShowMenuTest, EveryCharacterButABlankRedraws) {
  struct Case {
    std::uint8_t key;
    bool redraws;
  };
  const Case cases[] = {{' ', false}, {0, true}, {27, true}, {3, true}, {'h', true}, {'p', true}};
  for (const Case& c : cases) {
    show.StartUp();
    keyboard.keys = {'P', 'P', c.key};  // down to line 3, then the key
    keyboard.next = 0;
    show.MenuPass();
    show.MenuPass();
    ASSERT_EQ(show.menu_choice(), 3);
    display.frame()[Vga::Offset(110, SelY(2) + 2)] = 255;  // Arrow row 2, column 10
    show.MenuPass();
    EXPECT_EQ(display.frame()[Vga::Offset(110, SelY(2) + 2)] == 0, c.redraws) << int(c.key);
    EXPECT_FALSE(show.menu_done());
  }
}

TEST_F(ShowMenuTest, EnterRedrawsBeforeCarryingOut) {
  show.StartUp();
  keyboard.keys = {'P', 'P', 'P', 'P'};
  for (int i = 0; i < 4; ++i) show.MenuPass();
  ASSERT_EQ(show.menu_choice(), 5);
  keyboard.keys.push_back(13);
  display.frame()[Vga::Offset(110, SelY(4) + 2)] = 255;
  show.MenuPass();
  EXPECT_EQ(display.frame()[Vga::Offset(110, SelY(4) + 2)], 0);
  EXPECT_TRUE(show.menu_done());
  EXPECT_FALSE(show.app_written());
}

}  // namespace
}  // namespace moonform
