// SPDX-License-Identifier: GPL-2.0-or-later
#include "finale/closing_screen.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/text_screen.h"
#include "support/fakes.h"

namespace moonform {
namespace {

// A console that keeps a tape of the writes, cursor moves and delays it gets,
// on a single row that never ends.
class TapeConsole : public platform::TextConsole {
 public:
  // The kind decides which fields mean something: a write fills ch, colour and x, a cursor move
  // fills x, a delay fills ms. The rest stay zero.
  struct Event {
    enum Kind { kWrite, kGoto, kDelay } kind;
    std::uint8_t ch = 0;
    std::uint8_t colour = 0;
    int x = 0;  // where the character went, or where the cursor was put
    int ms = 0;
  };

  void RestoreTextMode() override {}
  // Colour changes are not taped. The current colour is stamped on each later write, so a test
  // sees the colour a character was written in, not when it was set.
  void SetColour(std::uint8_t c) override { colour_ = c; }
  int CursorX() const override { return x_; }
  int CursorY() const override { return 0; }
  // The row is dropped. The column is kept because Read compares it with the column of the write
  // just before.
  void GotoXY(int x, int) override {
    x_ = x;
    tape.push_back({Event::kGoto, 0, 0, x, 0});
  }
  // The taped column is the one before the advance, so a cursor move back to that same column
  // means the character is about to be overwritten.
  void WriteChar(std::uint8_t ch) override {
    tape.push_back({Event::kWrite, ch, colour_, x_++, 0});
  }
  void EndLine() override {}
  void SetCursorShape(std::uint8_t, std::uint8_t) override {}
  void Delay(int ms) override { tape.push_back({Event::kDelay, 0, 0, 0, ms}); }

  std::vector<Event> tape;

 private:
  std::uint8_t colour_ = 7;
  int x_ = 0;
};

// What a tape shows: the characters that stay on the screen, each one's
// colour (a hex digit), the spinner frames shown at its place before it, and
// the spinner characters and delays of those frames.
struct Typed {
  std::string text;
  std::string colours;
  std::string frames;
  std::vector<std::uint8_t> spinner;
  std::vector<int> delays;
};

// Sorts the writes by looking one event ahead: a write followed directly by a cursor move to its
// own column is a spinner frame, any other write stays on the screen. The tape "write 0xB3 at 0,
// go to 0, delay 40, write x at 0" gives text "x", frames "1", one spinner character and one
// delay. A delay taped between the write and the move would make the frame count as text.
Typed Read(const std::vector<TapeConsole::Event>& tape) {
  using E = TapeConsole::Event;
  Typed t;
  int frames = 0;
  for (std::size_t i = 0; i < tape.size(); ++i) {
    const E& e = tape[i];
    if (e.kind == E::kDelay) t.delays.push_back(e.ms);
    if (e.kind != E::kWrite) continue;
    // The bounds check comes first because the last event has no successor; a write in that place
    // counts as text.
    const bool put_back =
        i + 1 < tape.size() && tape[i + 1].kind == E::kGoto && tape[i + 1].x == e.x;
    if (put_back) {
      t.spinner.push_back(e.ch);
      ++frames;
    } else {
      t.text += static_cast<char>(e.ch);
      // The mask keeps the index within the sixteen digits, so only the low four bits of a colour
      // are compared.
      t.colours += "0123456789abcdef"[e.colour & 15];
      // One digit per kept character, so the count is readable up to nine frames. Frames after the
      // last kept character do not show here, only in spinner and delays.
      t.frames += static_cast<char>('0' + frames);
      frames = 0;
    }
  }
  return t;
}

struct RuleCase {
  const char* what;
  std::int16_t colour;
  std::string text;
  std::string colours;  // each character's colour as a hex digit, under it
  std::string frames;   // the spinner frames shown before each character
};

// The colour argument picks the rule: 1, 4 and 7 take the first, while 0, 8 and -1 take the
// second. In the first, bright is the base plus 8, so 4 gives c. In "ab  cd e" with colour 4 the
// second blank takes the bright colour meant for a word's start, which leaves c in the base
// colour, and the final e is put without a spin.
TEST(SpinWriteTest, ColoursEveryWordByItsRule) {
  // clang-format off
  const RuleCase cases[] = {
      // The first rule: first letters bright, the rest in the base colour.
      {"credit line", 4,
       "I was sick!",
       "c4c444c4444",
       "11111111111"},
      {"colour 1: bright 9", 1,
       "ab cd",
       "91191",
       "11111"},
      {"colour 7: bright 15", 7,
       "ab cd",
       "f77f7",
       "11111"},
      {"two-character last word", 4,
       "ab cd",
       "c44c4",
       "11111"},
      {"one-character last word: put at once", 4,
       "ab c",
       "c444",
       "1110"},
      {"double blank starts a word in base colour", 4,
       "ab  cd e",
       "c44c4444",
       "11111110"},
      {"one character: put at once", 4,
       "x",
       "c",
       "0"},
      {"empty", 4, "", "", ""},
      // The second rule: white, light gray, then dark gray.
      {"file line", 0,
       "WHQ and call back in ca. 48 houerz!",
       "f788f788f7888f7888f78f788f78f788888",
       "11111111111111111111111111111111111"},
      {"first file line: all of Upload dark gray", 0,
       "So...your applycation is save as Zorg____.APP ! Upload it in our",
       "f788888888f78888888888f78f7888f78f788888888888f78888888f78f78f78",
       "1111111111111111111111111111111111111111111111111111111111111111"},
      {"two-character last word ends light gray", 0,
       "ab cd",
       "f78f7",
       "11111"},
      {"one-character last word: spun dark gray", 0,
       "ab c",
       "f788",
       "1111"},
      {"double blank starts a word in white", 0,
       "ab  cd e",
       "f78f7888",
       "11111111"},
      {"one character", 0,
       "x",
       "f",
       "1"},
      {"empty", 0, "", "", ""},
      {"colour 8 takes the second rule", 8,
       "ab cd",
       "f78f7",
       "11111"},
      {"colour -1 takes the second rule", -1,
       "ab cd",
       "f78f7",
       "11111"},
  };
  // clang-format on
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.what);
    TapeConsole console;
    // With one turn per character, each digit in the expected frames is 0 or 1.
    SpinWrite(console, c.text, c.colour, 1);
    const Typed typed = Read(console.tape);
    EXPECT_EQ(typed.text, c.text);  // every character once, in order, nothing after
    EXPECT_EQ(typed.colours, c.colours);
    EXPECT_EQ(typed.frames, c.frames);
    // Adds up the digits: "1110" gives 3, so three spinner characters and three delays are
    // expected. Comparing the totals also catches a spin after the last character.
    const int frames = std::accumulate(c.frames.begin(), c.frames.end(), 0,
                                       [](int n, char f) { return n + (f - '0'); });
    EXPECT_EQ(typed.spinner, std::vector<std::uint8_t>(static_cast<std::size_t>(frames), 0xB3));
    EXPECT_EQ(typed.delays, std::vector<int>(static_cast<std::size_t>(frames), 40));
  }
}

TEST(SpinWriteTest, TakesNoMoreThan255Characters) {
  TapeConsole console;
  // Zero turns leave out the spinner, so the tape holds only the kept characters.
  SpinWrite(console, std::string(300, 'a'), 0, 0);
  EXPECT_EQ(Read(console.tape).text, std::string(255, 'a'));
}

// Each case runs on two consoles: the tape shows the order of the frames, the real screen shows
// what is left and what time it took. The four shapes repeat, so the fifth turn shows the first
// one again.
TEST(SpinCharTest, TurnsTheBarClockwiseInPlaceThenWrites) {
  struct Case {
    std::uint8_t turns;
    std::vector<std::uint8_t> spinner;
  };
  const Case cases[] = {
      {0, {}},
      {1, {0xB3}},
      {4, {0xB3, '/', 0xC4, '\\'}},
      {6, {0xB3, '/', 0xC4, '\\', 0xB3, '/'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.turns));
    platform::VirtualClock clock;
    platform::TextScreen screen(clock);
    screen.RestoreTextMode();
    // Starting away from the origin shows that the spinner returns to its own cell and not to the
    // start of the row.
    screen.GotoXY(10, 3);
    TapeConsole tape;
    SpinChar(tape, 'x', c.turns);
    SpinChar(screen, 'x', c.turns);
    const Typed typed = Read(tape.tape);
    EXPECT_EQ(typed.text, "x");
    EXPECT_EQ(typed.spinner, c.spinner);
    // The clock counts nanoseconds, so six turns of 40 ms make 240,000,000.
    EXPECT_EQ(clock.Now(), 40'000'000LL * c.turns);
    EXPECT_EQ(screen.Cell(10, 3).ch, 'x');
    EXPECT_EQ(screen.Cell(11, 3).ch, ' ');
    EXPECT_EQ(screen.CursorX(), 11);
    EXPECT_EQ(screen.CursorY(), 3);
  }
}

TEST(SpinWriteTest, CostsFortyMillisecondsPerSpunCharacter) {
  // The credit line: 69 characters, all spun. A last character the first
  // rule puts at once costs nothing.
  const std::string credit =
      "This Application Generator is code in only 7\xAB houerz by K-Lumen while";
  // The 69 * 40 below rests on this length, so a changed text stops the test here.
  ASSERT_EQ(credit.size(), 69u);
  struct Case {
    std::string text;
    std::int16_t colour;
    std::int64_t ms;
  };
  const Case cases[] = {
      {credit, 4, 69 * 40}, {"I was sick!", 4, 11 * 40},
      {"ab c", 4, 3 * 40},  {"ab c", 0, 4 * 40},
      {"x", 4, 0},          {"x", 0, 40},
  };
  for (const Case& c : cases) {
    platform::VirtualClock clock;
    platform::TextScreen screen(clock);
    screen.RestoreTextMode();
    SpinWrite(screen, c.text, c.colour, 1);
    EXPECT_EQ(clock.Now(), c.ms * 1'000'000) << c.text;
    EXPECT_EQ(screen.CursorX(), static_cast<int>(c.text.size())) << c.text;
  }
}

// The screen's rows as text, trailing blanks dropped, and as colours.
std::string RowText(const platform::TextScreen& s, int y) {
  std::string r;
  for (int x = 0; x < s.columns(); ++x) r += static_cast<char>(s.Cell(x, y).ch);
  // On a blank row the search returns npos, and adding 1 wraps it to 0, which gives an empty
  // string.
  return r.substr(0, r.find_last_not_of(' ') + 1);
}

// The expected time counts typed characters only: 69 + 11 = 80 for the credit, and 64 + 35 more
// when the file was written. Line ends cost nothing. The last empty row in each list is where the
// cursor comes to rest.
TEST(ClosingScreenTest, EndsGraphicsThenTypesTheMessages) {
  struct Case {
    bool app_written;
    std::vector<std::string> rows;
    std::int64_t ms;
  };
  const Case cases[] = {
      {false,
       {"", "This Application Generator is code in only 7\xAB houerz by K-Lumen while",
        "I was sick!", ""},
       80 * 40},
      {true,
       {"", "So...your applycation is save as K-Lumen_.APP ! Upload it in our",
        "WHQ and call back in ca. 48 houerz!", "",
        "This Application Generator is code in only 7\xAB houerz by K-Lumen while", "I was sick!",
        ""},
       (64 + 35 + 80) * 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.app_written);
    testing::TestDisplay display;
    platform::VirtualClock clock;
    platform::TextScreen screen(clock);
    Vga vga(display);
    display.SetMode13h();
    // A cursor left in mid-screen must not shift the messages, which still begin on row 1.
    screen.GotoXY(5, 5);
    ClosingScreen(vga, screen, c.app_written, "K-Lumen_", BuiltinForm());
    for (int y = 0; y < screen.rows(); ++y) {
      const auto row = static_cast<std::size_t>(y);
      // Rows beyond the list must be blank, so stray output anywhere on the screen fails.
      const std::string want = row < c.rows.size() ? c.rows[row] : "";
      EXPECT_EQ(RowText(screen, y), want) << "row " << y;
    }
    EXPECT_EQ(screen.CursorX(), 0);
    EXPECT_EQ(screen.CursorY(), static_cast<int>(c.rows.size()) - 1);
    EXPECT_EQ(screen.cursor_start(), 0x05);
    EXPECT_EQ(screen.cursor_end(), 0x06);
    EXPECT_TRUE(screen.CursorLow());
    EXPECT_EQ(clock.Now(), c.ms * 1'000'000);
  }
}

// The cursor is hidden before the first character and shown after the last.
TEST(ClosingScreenTest, HidesTheCursorWhileTyping) {
  class ShapeLog : public platform::TextScreenObserver {
   public:
    void OnWrite(const platform::TextScreen& s, int, int) override {
      // Visibility is sampled at each write, because the cursor is visible again by the time the
      // call returns.
      if (s.CursorVisible()) ++visible_writes;
      ++writes;
    }
    void OnCursorShape(const platform::TextScreen& s) override {
      shapes.push_back({s.cursor_start(), s.cursor_end()});
    }
    int writes = 0;
    int visible_writes = 0;
    std::vector<std::pair<int, int>> shapes;
  } log;
  testing::TestDisplay display;
  platform::VirtualClock clock;
  platform::TextScreen screen(clock);
  // Subscribed before the call so that the first shape change is logged. The log is declared
  // earlier and so outlives both screen and subscription.
  const platform::TextScreen::Subscription subscription = screen.Subscribe(log);
  Vga vga(display);
  ClosingScreen(vga, screen, true, "K-Lumen_", BuiltinForm());
  // Without any writes the next check would pass while proving nothing.
  EXPECT_GT(log.writes, 0);
  EXPECT_EQ(log.visible_writes, 0);
  // The whole list is compared, so an extra shape change or a swapped order fails too.
  EXPECT_EQ(log.shapes, (std::vector<std::pair<int, int>>{{0x26, 0x07}, {0x05, 0x06}}));
}

}  // namespace
}  // namespace moonform
