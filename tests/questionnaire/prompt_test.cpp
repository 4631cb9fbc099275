// SPDX-License-Identifier: GPL-2.0-or-later
#include "questionnaire/prompt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "form/builtin_form.h"
#include "support/builtin.h"
#include "support/fakes.h"
#include "support/picture.h"

namespace moonform {
namespace {

// The phrases' rows and every column a phrase can reach, with a margin.
constexpr int kX0 = 8, kY0 = 94, kX1 = 311, kY1 = 108;

// Whatever lay on the screen before the prompt.
constexpr std::uint8_t kBackground = 20;

const testing::Legend kLegend = {{0, '.'},   {kBackground, ':'}, {40, '1'}, {90, '2'},
                                 {140, '3'}, {190, '4'},         {240, '5'}};

class PrompterTest : public ::testing::Test {
 protected:
  std::uint8_t At(int x, int y) const {
    return display.frame()[static_cast<std::size_t>(320 * y + x)];
  }
  void Prompt(std::uint8_t n) {
    display.frame().fill(kBackground);
    testing::ShowPhrase(prompter, n);
  }
  // The columns of the glyph `ch`'s ink relative to its origin.
  std::pair<int, int> GlyphColumns(char ch) {
    testing::TestDisplay d;
    Vga v{d};
    Font{v, GlyphSets::kOriginal}.DrawSmall(static_cast<std::uint8_t>(ch), 20, 20, 255);
    int left = 99, right = -99;
    for (int y = 20; y < 28; ++y)
      for (int x = 10; x < 40; ++x)
        if (d.frame()[static_cast<std::size_t>(320 * y + x)] != 0) {
          left = std::min(left, x - 20);
          right = std::max(right, x - 20);
        }
    return {left, right};
  }

  testing::TestDisplay display;
  testing::NullConsole console;
  Vga vga{display};
  Font font{vga, GlyphSets::kOriginal};
  Pen pen;
  Prompter prompter{vga, font, pen};
};

// Phrase 1 (short, centred), 9 (the only one with the digit 3, one row
// deeper) and 13 (the widest, from column 11 to 304).
TEST_F(PrompterTest, PicturesOfPhrases) {
  for (int n : {1, 9, 13}) {
    Prompt(static_cast<std::uint8_t>(n));
    testing::ExpectGolden("prompt/phrase" + std::to_string(n) + ".txt",
                          testing::Picture(display.frame(), kX0, kY0, kX1, kY1, kLegend));
  }
}

// Every phrase lies in columns 12..304 and rows 96..107, its brightest copy
// on top at rows 96 and below, and each copy's inked extent is centred on the
// screen within columns 153..168.
TEST_F(PrompterTest, EveryPhraseFitsAndIsCentred) {
  for (int n = 1; n <= 25; ++n) {
    Prompt(static_cast<std::uint8_t>(n));
    int left = 999, right = -1, top = 999, bottom = -1;
    for (int y = 80; y <= 150; ++y)
      for (int x = 0; x < 310; ++x)
        if (At(x, y) != 0) {
          left = std::min(left, x);
          right = std::max(right, x);
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
    EXPECT_GE(left, 12) << n;
    EXPECT_LE(right, 304) << n;
    EXPECT_EQ(top, 96) << n;
    EXPECT_EQ(bottom, n == 9 ? 107 : 106) << n;
    // The five copies together reach 4 columns further left than one copy.
    const int middle2 = left + 4 + right;  // twice the middle of one copy
    EXPECT_GE(middle2, 2 * 153) << n;
    EXPECT_LE(middle2, 2 * 168) << n;
    if (n == 13) {
      EXPECT_EQ(left, 12);
      EXPECT_EQ(right, 304);
    }
  }
}

// The brightest copy of phrase 1 has its first glyph, the h, at (131, 96);
// the darkest at (135, 100), whose right stem's foot nothing covers.
TEST_F(PrompterTest, CopiesStepUpAndLeftGettingBrighter) {
  Prompt(1);
  for (int y = 96; y <= 102; ++y) EXPECT_EQ(At(132, y), 240) << y;  // h's stem, x 1
  EXPECT_EQ(At(141, 106), 40);
  EXPECT_EQ(At(140, 105), 90);
  EXPECT_EQ(At(139, 104), 140);
  EXPECT_EQ(At(138, 103), 190);
  EXPECT_EQ(At(137, 102), 240);
  EXPECT_EQ(At(136, 106), 40);  // the stem's foot of the darkest copy
  EXPECT_EQ(At(131, 100), 0);   // left of every copy
}

// A blank in a phrase's text marks a word gap: 4 or more blank columns
// between the inked parts of two glyphs; without a blank the gap is at most 3.
TEST_F(PrompterTest, WordGapsMatchTheTexts) {
  for (std::size_t n = 0; n < Phrases.size(); ++n) {
    const Phrase& p = Phrases[n];
    std::size_t k = 0;
    int prev_right = 0;
    bool blank = false;
    for (char ch : p.Text) {
      if (ch == ' ') {
        blank = true;
        continue;
      }
      const auto [l, r] = GlyphColumns(ch);
      if (k > 0) {
        const int gap = p.Offsets[k] + l - prev_right - 1;
        EXPECT_EQ(gap >= 4, blank)
            << "phrase " << n + 1 << " glyph " << k << " '" << ch << "' gap " << gap;
        const int pitch = p.Offsets[k] - p.Offsets[k - 1];
        EXPECT_TRUE(pitch >= 4 && pitch <= 18) << "phrase " << n + 1 << " glyph " << k;
      }
      prev_right = p.Offsets[k] + r;
      blank = false;
      ++k;
    }
    EXPECT_EQ(k, p.count);
  }
  EXPECT_EQ(Phrases[6].Text, Phrases[17].Text);
  EXPECT_EQ(Phrases[6].Offsets, Phrases[17].Offsets);
}

// The band 0..309 x 80..150 is cleared, nothing else is touched, and the pen
// is left at the last pass's step.
TEST_F(PrompterTest, ClearsThePromptAreaAndLeavesThePen) {
  struct Case {
    int n;
    int pen_x_before, pen_x_after;
    bool glyphs;
  };
  const Case cases[] = {
      {1, 0, 130, true},  {9, 0, 65, true},    {13, 0, 10, true},   {25, 0, 20, true},
      {0, 77, 72, false}, {26, -3, -8, false}, {255, 0, -5, false},
  };
  for (const Case& c : cases) {
    pen = {static_cast<std::int16_t>(c.pen_x_before), 3, 4};
    Prompt(static_cast<std::uint8_t>(c.n));
    EXPECT_EQ(pen.PenX, c.pen_x_after) << c.n;
    EXPECT_EQ(pen.PenY, 95) << c.n;
    EXPECT_EQ(pen.PenColour, 290) << c.n;
    bool any_glyph = false;
    for (std::size_t offset = 0; offset < display.frame().size(); ++offset) {
      const int x = static_cast<int>(offset % 320), y = static_cast<int>(offset / 320);
      const std::uint8_t v = display.frame()[offset];
      if (y >= 80 && y <= 150 && x < 310) {
        ASSERT_NE(v, kBackground) << c.n << " left (" << x << "," << y << ")";
        any_glyph |= v != 0;
      } else {
        ASSERT_EQ(v, kBackground) << c.n << " wrote (" << x << "," << y << ")";
      }
    }
    EXPECT_EQ(any_glyph, c.glyphs) << c.n;
  }
}

// Nothing of an earlier prompt or answer survives, and showing a prompt
// again changes nothing.
TEST_F(PrompterTest, APromptReplacesWhateverWasInTheBand) {
  Prompt(1);
  const platform::FrameBuffer once = display.frame();
  testing::ShowPhrase(prompter, 1);
  EXPECT_TRUE(display.frame() == once);

  testing::ShowPhrase(prompter, 13);
  for (int i = 0; i < 40; ++i)
    font.DrawCapital('W', static_cast<std::int16_t>(20 + 7 * i), 130, 255);
  testing::ShowPhrase(prompter, 1);
  EXPECT_TRUE(display.frame() == once);
}

}  // namespace
}  // namespace moonform
