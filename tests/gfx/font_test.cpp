// SPDX-License-Identifier: GPL-2.0-or-later
#include "gfx/font.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/fakes.h"

namespace moonform {
namespace {

using PixelSet = std::set<std::pair<int, int>>;

// Glyphs are drawn at this origin, well away from the screen's edges, and the
// pixels are read back relative to it.
constexpr int kOx = 40;
constexpr int kOy = 40;

class FontTest : public ::testing::Test {
 protected:
  // The visible pixels that are not 0, relative to (ox, oy).
  PixelSet Ink(int ox = kOx, int oy = kOy) const {
    PixelSet s;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x)
        if (display.frame()[static_cast<std::size_t>(320 * y + x)] != 0) s.insert({x - ox, y - oy});
    return s;
  }
  PixelSet Capital(std::uint8_t ch) {
    display.frame().fill(0);
    font.DrawCapital(ch, kOx, kOy, 255);
    return Ink();
  }
  PixelSet Small(std::uint8_t ch) {
    display.frame().fill(0);
    font.DrawSmall(ch, kOx, kOy, 255);
    return Ink();
  }

  testing::TestDisplay display;
  testing::NullConsole console;
  Vga vga{display};
  Font font{vga, GlyphSets::kOriginal};
};

struct Rendering {
  std::string set;  // "capital" or "small"
  char ch;
  PixelSet pixels;
};

// Reads the renderings fixture: blocks of a header and eight rows of x -1..9.
std::vector<Rendering> ReadRenderings() {
  std::ifstream in(std::string(MOONFORM_FIXTURES) + "/font/renderings.txt");
  std::vector<Rendering> out;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == ';') continue;
    Rendering r;
    r.set = line.substr(0, line.find(' '));
    r.ch = line.back();
    for (int y = 0; y < 8 && std::getline(in, line); ++y) {
      EXPECT_EQ(line.size(), 11u) << r.set << " " << r.ch << " row " << y;
      for (std::size_t i = 0; i < line.size(); ++i)
        if (line[i] == '#') r.pixels.insert({static_cast<int>(i) - 1, y});
    }
    out.push_back(r);
  }
  return out;
}

TEST_F(FontTest, GlyphsComeOutAsTheRenderingsShow) {
  const std::vector<Rendering> renderings = ReadRenderings();
  ASSERT_EQ(renderings.size(), 8u);
  for (const Rendering& r : renderings) {
    const auto ch = static_cast<std::uint8_t>(r.ch);
    const PixelSet drawn = r.set == "capital" ? Capital(ch) : Small(ch);
    EXPECT_EQ(drawn, r.pixels) << r.set << " " << r.ch;
  }
}

TEST_F(FontTest, EveryGlyphUsesOnlyTheGivenColour) {
  for (const Glyph& g : CapitalSet) {
    display.frame().fill(0);
    font.DrawCapital(g.ch, kOx, kOy, 140);
    for (std::uint8_t v : display.frame()) ASSERT_TRUE(v == 0 || v == 140) << g.ch;
  }
}

TEST_F(FontTest, LowerCaseLettersDrawTheCapitals) {
  for (char c = 'a'; c <= 'z'; ++c) {
    const PixelSet upper = Capital(static_cast<std::uint8_t>(c - 'a' + 'A'));
    EXPECT_FALSE(upper.empty()) << c;
    EXPECT_EQ(Capital(static_cast<std::uint8_t>(c)), upper) << c;
  }
}

// Exactly the listed characters have a glyph; every other character of the
// 256 draws nothing.
TEST_F(FontTest, OnlyListedCharactersHaveGlyphs) {
  const std::string capitals =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz1234567890/()?!.,";
  const std::string smalls = "abcdefghiklmnoprstuvwxy3?";
  for (int c = 0; c < 256; ++c) {
    const auto ch = static_cast<std::uint8_t>(c);
    const bool capital = capitals.find(static_cast<char>(c)) != std::string::npos && c != 0;
    const bool small = smalls.find(static_cast<char>(c)) != std::string::npos && c != 0;
    EXPECT_EQ(!Capital(ch).empty(), capital) << "capital set, character " << c;
    EXPECT_EQ(!Small(ch).empty(), small) << "small set, character " << c;
  }
}

struct Rows {
  std::string glyphs;
  int highest_top, lowest_top, bottom;
};

// Where each capital sits in its cell: the letters within rows 1 to 7, all
// down to the base line 7 but K (rows 2 to 6); the digits 1 and 6 on rows 1
// to 7, the digits 2, 3, 5 on 0 to 7; the other digits and signs one row
// higher than the letters. Nothing but J, T, V, W, X and Y leaves columns 0..6.
TEST_F(FontTest, CapitalsSitInTheirRows) {
  const Rows cases[] = {
      {"ABCDEFGHIJLMNOPQRSTUVWXYZ", 1, 2, 7},
      {"K", 2, 2, 6},
      {"16", 1, 1, 7},
      {"235", 0, 0, 7},
      {"47890/()?!", 0, 0, 6},
      {".", 6, 6, 6},
      {",", 6, 6, 7},
  };
  std::string seen;
  for (const Rows& r : cases) {
    for (char c : r.glyphs) {
      const PixelSet ink = Capital(static_cast<std::uint8_t>(c));
      ASSERT_FALSE(ink.empty()) << c;
      int top = 99, bottom = -99, left = 99, right = -99;
      for (auto [x, y] : ink) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
        left = std::min(left, x);
        right = std::max(right, x);
      }
      EXPECT_GE(top, r.highest_top) << c;
      EXPECT_LE(top, r.lowest_top) << c;
      EXPECT_EQ(bottom, r.bottom) << c;
      const bool outside = left < 0 || right > 6;
      EXPECT_EQ(outside, std::string("JTVWXY").find(c) != std::string::npos) << c;
      seen += c;
    }
  }
  EXPECT_EQ(seen.size(), CapitalSet.size());
}

TEST_F(FontTest, SmallGlyphsStayInTheirCell) {
  for (const Glyph& g : SmallSet) {
    const PixelSet ink = Small(g.ch);
    ASSERT_FALSE(ink.empty()) << g.ch;
    for (auto [x, y] : ink) {
      EXPECT_TRUE(x >= 0 && y >= 0 && y <= (g.ch == '3' ? 7 : 6)) << g.ch;
      EXPECT_TRUE(x <= 6 || ((g.ch == 'm' || g.ch == 'w') && x == 7)) << g.ch;
    }
  }
  // The small 3 is the capital 3; the small ? has its dot one column left.
  EXPECT_EQ(Small('3'), Capital('3'));
  PixelSet question = Capital('?');
  question.erase({2, 6});
  question.insert({1, 6});
  EXPECT_EQ(Small('?'), question);
}

// The J's hook at x = -1 lands on the last column of the row above when the
// glyph's origin is at x = 0.
TEST_F(FontTest, CapitalJAtTheLeftEdgeWrapsToTheRowAbove) {
  font.DrawCapital('J', 0, 50, 255);
  EXPECT_EQ(display.frame()[320 * 55 + 319], 255);  // P(-1, 6)
  EXPECT_EQ(display.frame()[320 * 57 + 0], 255);    // P(0, 7)
  EXPECT_EQ(Ink(0, 50),
            (PixelSet{{1, 6}, {1, 5}, {2, 4}, {2, 3}, {2, 2}, {2, 1}, {0, 7}, {319, 5}}));
}

// The answer field's Backspace: a 7 x 8 black bar over the glyph's cell.
TEST_F(FontTest, BlackBarLeavesOnlyWhatLiesOutsideTheCell) {
  for (const Glyph& g : CapitalSet) {
    PixelSet outside;
    for (auto [x, y] : Capital(g.ch))
      if (x < 0 || x > 6 || y < 0 || y > 7) outside.insert({x, y});
    vga.Bar(kOx, kOy, kOx + 7, kOy + 7, 0);
    EXPECT_EQ(Ink(), outside) << g.ch;
    EXPECT_EQ(!outside.empty(),
              std::string("JTVWXY").find(static_cast<char>(g.ch)) != std::string::npos)
        << g.ch;
  }
}

}  // namespace
}  // namespace moonform
