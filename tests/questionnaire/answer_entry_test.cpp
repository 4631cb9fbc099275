// SPDX-License-Identifier: GPL-2.0-or-later
#include "questionnaire/answer_entry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/answers.h"
#include "support/fakes.h"

namespace moonform {
namespace {

using testing::Padded;

using Keys = std::vector<std::uint8_t>;

// Each byte of the string becomes one key, so "\r" is Enter (13) and "\b" is Backspace (8).
Keys Text(const std::string& s) {
  return Keys(s.begin(), s.end());
}
// The left operand is taken by value and extended, so the caller's own keys stay as they were.
Keys operator+(Keys a, const Keys& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The field with everything it draws on and reads from.
class AnswerFieldTest : public ::testing::Test {
 protected:
  // Stars are numbered from 1. They are placed before a test runs a pass, because each pass also
  // runs a starfield frame.
  AnswerFieldTest() {
    for (int n = 1; n <= Starfield::kStarCount; ++n) starfield.SpawnStar(n);
  }

  // Starts the field and runs one pass per key, so every key is read.
  void Type(const Keys& keys) {
    // The script is rewound and the field begun anew, so one test can call this repeatedly. A pass
    // reads at most one key, hence one pass per key. The closing assertion only returns from this
    // helper; the calling test goes on.
    keyboard.keys = keys;
    keyboard.next = 0;
    field.BeginEntry();
    for (std::size_t i = 0; i < keys.size(); ++i) field.EntryPass();
    ASSERT_EQ(keyboard.next, keys.size());
  }

  // Built from iterators rather than a C string, because an extended key puts a 0 byte into the
  // buffer.
  std::string Buffer() const {
    return std::string(field.EntryBuffer.begin(), field.EntryBuffer.end());
  }

  // The foreground layer: colours 32..255 as drawn, the stars' 0..31 as 0.
  static platform::FrameBuffer Foreground(const platform::Display& d) {
    // Works on a copy. Stars move from pass to pass, so whole frames can't be compared; with
    // colours below 32 flattened to 0, only what was drawn in front counts.
    platform::FrameBuffer f = d.frame();
    for (std::uint8_t& p : f)
      if (p < 32) p = 0;
    return f;
  }

  // The order of these members matters: they are constructed from top to bottom, and the field at
  // the end takes the ones above it.
  testing::TestDisplay display;
  testing::NullConsole console;
  Vga vga{display};
  Font font{vga, GlyphSets::kOriginal};
  platform::Random random{12345};
  Starfield starfield{vga, random};
  testing::ScriptedKeyboard keyboard;
  Pen pen;
  Answers answers;
  AnswerField field{vga, font, starfield, keyboard, pen, answers};
};

TEST_F(AnswerFieldTest, KeyRules) {
  struct Case {
    const char* what;
    Keys keys;
    std::string typed;  // the buffer before its blanks
    // The next free slot, counted from 1: 1 when empty, 3 after "ab", 41 when all 40 slots are
    // full.
    int entry_pos;
    bool done;
  };
  const std::string forty(40, 'x');
  const std::string thirty_nine(39, 'x');
  // Extended keys come as 0 and then a scan code, and each byte takes a slot of its own. After 39
  // characters the 0 fills slot 40 and the 72 finds no room. Expected texts with a 0 byte are
  // built with a length, since a plain literal would end there.
  const Case cases[] = {
      {"Backspace on empty", {8}, "", 1, false},
      {"Enter on empty", {13}, "", 1, false},
      {"Enter after Backspace to empty", Text("a") + Keys{8, 13}, "", 1, false},
      {"two and Enter", Text("ab") + Keys{13}, "ab", 3, true},
      {"lower case stored as typed", Text("Night Owl"), "Night Owl", 10, false},
      {"Backspace takes the last back", Text("abc") + Keys{8}, "ab", 3, false},
      {"Backspace frees the slot for a new one", Text("abc") + Keys{8, 'Z'}, "abZ", 4, false},
      {"40 fit", Text(forty), forty, 41, false},
      {"41st dropped", Text(forty + "y"), forty, 41, false},
      {"full: Backspace and a new 40th", Text(forty + "y") + Keys{8, 'z'}, thirty_nine + "z", 41,
       false},
      {"full: Enter still ends", Text(forty) + Keys{13}, forty, 41, true},
      {"extended key takes two slots", Keys{0, 72}, std::string("\0H", 2), 3, false},
      {"Backspace takes an extended key back one half at a time", Keys{0, 72, 8},
       std::string(1, '\0'), 2, false},
      {"39 and an extended key: the scan code is dropped", Text(thirty_nine) + Keys{0, 72},
       thirty_nine + std::string(1, '\0'), 41, false},
      {"255 is no key", Keys{'a', 255, 255, 'b'}, "ab", 3, false},
      {"control characters are stored", Keys{9, 27, 3, 0x81}, "\t\x1b\x03\x81", 5, false},
      {"blanks only are an answer", Keys{' ', 13}, " ", 2, true},
  };
  // All cases share one field, so each one also checks that nothing of the case before it is left.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Type(c.keys);
    EXPECT_EQ(Buffer(), Padded(c.typed));
    EXPECT_EQ(field.EntryPos, c.entry_pos);
    EXPECT_EQ(field.EntryDone, c.done ? 1 : 0);
    // The pen stands on the last character's cell.
    EXPECT_EQ(pen.PenX, 10 + 7 * (c.entry_pos - 1));
    // Typing moves the pen only along the row. With PenX = 10 + 7 * (entry_pos - 1), an empty
    // field gives 10, "ab" gives 24 and a full one 290.
    EXPECT_EQ(pen.PenY, 130);
  }
}

TEST_F(AnswerFieldTest, EchoDrawsEachCapitalAtItsCell) {
  // Letters of both cases, digits, signs with and without a glyph, an Up
  // arrow (0, 'H') and F1 (0, ';').
  const Keys keys = Text("Hi, 7/(?)!.xq-:9") + Keys{0, 72, 0, 59, 0x81, 9};
  // These 22 keys stay under the 40 slots and include no Backspace, Enter or 255, so key k lands
  // in cell k.
  Type(keys);

  // The expected picture is drawn on a second display without stars: key 1 at column 17, key 22 at
  // column 164.
  testing::TestDisplay reference;
  Vga reference_vga(reference);
  const Font reference_font(reference_vga, GlyphSets::kOriginal);
  for (std::size_t k = 1; k <= keys.size(); ++k)
    reference_font.DrawCapital(keys[k - 1], static_cast<std::int16_t>(10 + 7 * k), 130, 255);
  EXPECT_EQ(Foreground(display), Foreground(reference));
}

TEST_F(AnswerFieldTest, BackspaceClearsTheCellAtThePen) {
  // Colour 77 counts as foreground, so a pixel that falls below 32 afterwards must have been
  // cleared.
  vga.Bar(0, 120, 320, 145, 77);  // something in front around the answer line
  Type(Text("AB") + Keys{8});

  // B's cell, columns 24..30 of rows 130..137, is background again; its
  // surroundings are not.
  for (int y = 129; y <= 138; ++y) {
    // The scan goes one pixel beyond the cell on every side, to catch a clear that is too large as
    // well as one too small.
    for (int x = 23; x <= 31; ++x) {
      const bool in_cell = x >= 24 && x <= 30 && y >= 130 && y <= 137;
      const std::uint8_t p =
          vga.GetPixel(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y));
      if (in_cell) {
        EXPECT_LT(p, 32) << x << "," << y;
      } else {
        EXPECT_GE(p, 32) << x << "," << y;
      }
    }
  }
  // The pen has stepped back from B's cell at 24 to A's at 17.
  EXPECT_EQ(pen.PenX, 17);
}

TEST_F(AnswerFieldTest, BackspaceOnEmptyClearsNothing) {
  vga.Bar(0, 120, 320, 145, 77);
  const platform::FrameBuffer before = Foreground(display);
  // The braces make a list of two Backspaces, not eight keys of value 8.
  Type({8, 8});
  EXPECT_EQ(Foreground(display), before);
}

TEST_F(AnswerFieldTest, EnterAnswerRunsUntilEnterAndLeavesLaterKeys) {
  // Enter and Backspace on the empty field do nothing, then "ab" and its Enter end the first call.
  // That is five keys, so "cd" must still be waiting for the second.
  keyboard.keys = Text("\r\bab\rcd\r");
  field.EnterAnswer();
  EXPECT_EQ(Buffer(), Padded("ab"));
  EXPECT_EQ(keyboard.next, 5u);

  // The next answer starts blank.
  field.EnterAnswer();
  EXPECT_EQ(Buffer(), Padded("cd"));
  EXPECT_EQ(field.EntryPos, 3);
}

TEST_F(AnswerFieldTest, EveryPassRunsOneStarFrameAndWaitsForTheFrameBoundary) {
  // A keyboard that has a key only every third pass.
  class SlowKeyboard : public platform::Keyboard {
   public:
    // True on polls 3, 6 and 9, so the three keys of "ok\r" take nine passes, six of them without
    // a key.
    bool KeyPressed() override { return ++polls % 3 == 0; }
    std::uint8_t ReadKey() override { return keys[next++]; }
    int polls = 0;
    std::size_t next = 0;
    Keys keys = Text("ok\r");
  } slow;
  AnswerField slow_field{vga, font, starfield, slow, pen, answers};

  std::vector<std::int16_t> ticks;
  // Records the script tick at each frame boundary. Were the wait to come before the star frame,
  // the first entry would be start_tick itself and not start_tick + 1.
  display.on_frame = [&](testing::TestDisplay&) { ticks.push_back(starfield.script.ScriptTick); };
  const std::int16_t start_tick = starfield.script.ScriptTick;
  slow_field.EnterAnswer();

  EXPECT_EQ(slow.polls, 9);
  EXPECT_EQ(display.frames, 9);
  // Each boundary comes after exactly one more starfield frame.
  ASSERT_EQ(ticks.size(), 9u);
  for (std::size_t i = 0; i < ticks.size(); ++i)
    EXPECT_EQ(ticks[i], start_tick + static_cast<int>(i) + 1);
  EXPECT_EQ(slow_field.LastKey, 13);
}

TEST_F(AnswerFieldTest, StoreAnswerFillsOneSlotWithFortyCharacters) {
  // The old text shows that storing replaces a slot's content; the empty neighbours 3 and 5 show
  // that the slot number is not off by one.
  answers[4] = "earlier";
  Type(Text("two sysops") + Keys{13});
  field.StoreAnswer(4);
  EXPECT_EQ(answers[4], Padded("two sysops"));
  EXPECT_EQ(answers[4].size(), 40u);
  EXPECT_TRUE(answers[3].empty());
  EXPECT_TRUE(answers[5].empty());
}

}  // namespace
}  // namespace moonform
