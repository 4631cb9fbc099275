// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/text_screen.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace moonform::platform {
namespace {

// Notes every observer call as a short line, reading the screen as it stands.
class EventLog : public TextScreenObserver {
 public:
  void OnRestore(const TextScreen&) override { events.push_back("restore"); }
  void OnWrite(const TextScreen& s, int x, int y) override {
    events.push_back("write " + std::string(1, static_cast<char>(s.Cell(x, y).ch)) + " at " +
                     Pos(x, y) + " cursor " + Pos(s.CursorX(), s.CursorY()));
  }
  void OnNewLine(const TextScreen& s, int y) override {
    events.push_back("newline " + std::to_string(y) + " row starts " +
                     std::string(1, static_cast<char>(s.Cell(0, y).ch)));
  }
  void OnCursorMoved(const TextScreen& s, int fx, int fy) override {
    events.push_back("move " + Pos(fx, fy) + " to " + Pos(s.CursorX(), s.CursorY()));
  }
  void OnCursorShape(const TextScreen& s) override {
    events.push_back(std::string("shape ") + (s.CursorVisible() ? "visible" : "hidden"));
  }
  void OnDelay(const TextScreen&, int ms) override {
    events.push_back("delay " + std::to_string(ms));
  }
  static std::string Pos(int x, int y) { return std::to_string(x) + "," + std::to_string(y); }
  std::vector<std::string> events;
};

std::string Row(const TextScreen& s, int y) {
  std::string r;
  for (int x = 0; x < s.columns(); ++x) r += static_cast<char>(s.Cell(x, y).ch);
  return r;
}

class TextScreenTest : public ::testing::Test {
 protected:
  void Write(std::string_view text) {
    for (char c : text) screen.WriteChar(static_cast<std::uint8_t>(c));
  }
  VirtualClock clock;
  TextScreen screen{clock, 4, 3};
};

TEST_F(TextScreenTest, RestoreClearsAndHomesInTheStartColour) {
  screen.SetColour(12);
  Write("abcdef");
  screen.SetCursorShape(0x26, 0x07);
  screen.RestoreTextMode();
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) EXPECT_EQ(screen.Cell(x, y), (TextCell{' ', 7}));
  }
  EXPECT_EQ(screen.CursorX(), 0);
  EXPECT_EQ(screen.CursorY(), 0);
  EXPECT_EQ(screen.colour(), 7);
  EXPECT_TRUE(screen.CursorVisible());
}

TEST_F(TextScreenTest, WritingWrapsAtTheRowEndAndScrollsAtTheBottom) {
  screen.RestoreTextMode();
  screen.SetColour(4);
  Write("abcdefghij");  // a full row, a full row, two more
  EXPECT_EQ(Row(screen, 0), "abcd");
  EXPECT_EQ(Row(screen, 1), "efgh");
  EXPECT_EQ(Row(screen, 2), "ij  ");
  EXPECT_EQ(screen.CursorX(), 2);
  EXPECT_EQ(screen.CursorY(), 2);
  EXPECT_EQ(screen.Cell(1, 2), (TextCell{'j', 4}));

  // Filling the bottom row's last column scrolls: the cursor stays on the
  // bottom row, at its start, and the new bottom row is blank in the colour.
  screen.SetColour(9);
  Write("kl");
  EXPECT_EQ(Row(screen, 0), "efgh");
  EXPECT_EQ(Row(screen, 1), "ijkl");
  EXPECT_EQ(Row(screen, 2), "    ");
  EXPECT_EQ(screen.Cell(0, 2).fg, 9);
  EXPECT_EQ(screen.CursorX(), 0);
  EXPECT_EQ(screen.CursorY(), 2);
}

TEST_F(TextScreenTest, LineEndsMoveDownThenScroll) {
  screen.RestoreTextMode();
  Write("ab");
  screen.EndLine();
  EXPECT_EQ(screen.CursorX(), 0);
  EXPECT_EQ(screen.CursorY(), 1);
  screen.EndLine();
  Write("c");
  screen.EndLine();  // on the bottom row: scrolls
  EXPECT_EQ(Row(screen, 0), "    ");
  EXPECT_EQ(Row(screen, 1), "c   ");
  EXPECT_EQ(Row(screen, 2), "    ");
  EXPECT_EQ(screen.CursorY(), 2);
}

TEST_F(TextScreenTest, GotoOffTheScreenIsIgnored) {
  screen.RestoreTextMode();
  screen.GotoXY(3, 2);
  for (auto [x, y] : {std::pair{-1, 0}, {4, 0}, {0, -1}, {0, 3}}) {
    screen.GotoXY(x, y);
    EXPECT_EQ(screen.CursorX(), 3);
    EXPECT_EQ(screen.CursorY(), 2);
  }
}

TEST_F(TextScreenTest, CursorShapeFollowsTheBiosScanLines) {
  struct Case {
    std::uint8_t start, end;
    bool visible, low;
  };
  const Case cases[] = {
      {0x26, 0x07, false, false},  // bit 5: hidden
      {0x05, 0x06, true, true},    // the low two-line cursor
      {0x06, 0x07, true, true},    // the mode's own
      {0x00, 0x07, true, false},   // a full block
      {0x07, 0x03, false, false},  // start below end: a VGA shows none
  };
  for (const Case& c : cases) {
    screen.SetCursorShape(c.start, c.end);
    EXPECT_EQ(screen.CursorVisible(), c.visible) << int(c.start) << "/" << int(c.end);
    EXPECT_EQ(screen.CursorLow(), c.low) << int(c.start) << "/" << int(c.end);
  }
}

TEST_F(TextScreenTest, DelaySleepsOnTheInjectedClock) {
  screen.Delay(40);
  screen.Delay(0);
  screen.Delay(7);
  EXPECT_EQ(clock.Now(), 47'000'000);
}

TEST_F(TextScreenTest, ObserverSeesEveryChangeAfterItIsMade) {
  EventLog log;
  TextScreen::Subscription subscription = screen.Subscribe(log);
  screen.RestoreTextMode();
  Write("abcd");  // the fourth fills the row: the row is still there when it ends
  screen.GotoXY(1, 0);
  screen.SetCursorShape(0x26, 0x07);
  screen.Delay(40);
  screen.EndLine();
  const std::vector<std::string> want = {
      "restore",
      "write a at 0,0 cursor 0,0",
      "write b at 1,0 cursor 1,0",
      "write c at 2,0 cursor 2,0",
      "write d at 3,0 cursor 3,0",
      "newline 0 row starts a",
      "move 0,1 to 1,0",
      "shape hidden",
      "delay 40",
      "newline 0 row starts a",
  };
  EXPECT_EQ(log.events, want);

  // Cancelled, it hears nothing more.
  subscription.Cancel();
  Write("x");
  EXPECT_EQ(log.events.size(), want.size());
}

// Every observer hears each change, in the order they subscribed, for as
// long as its subscription lives; one cancelled while the screen is telling
// (a recording stopped by a key during a delay) hears no more, one that
// subscribes meanwhile hears from the next change on, and a copy of the
// screen tells nobody.
TEST_F(TextScreenTest, SubscribersHearInOrderAndLeaveWithTheirSubscription) {
  struct Named : TextScreenObserver {
    Named(std::vector<std::string>& log, std::string label) : heard(log), name(std::move(label)) {}
    void OnWrite(const TextScreen&, int, int) override { heard.push_back(name); }
    void OnDelay(const TextScreen&, int) override {
      heard.push_back(name + " delay");
      if (on_delay) on_delay();
    }
    std::vector<std::string>& heard;
    std::string name;
    std::function<void()> on_delay;
  };
  std::vector<std::string> heard;
  Named a(heard, "a");
  Named b(heard, "b");
  Named c(heard, "c");
  TextScreen::Subscription sa = screen.Subscribe(a);
  std::optional<TextScreen::Subscription> sb = screen.Subscribe(b);
  TextScreen::Subscription sc;
  Write("x");
  EXPECT_EQ(heard, (std::vector<std::string>{"a", "b"}));

  heard.clear();
  a.on_delay = [&] {
    sb.reset();
    sc = screen.Subscribe(c);
  };
  screen.Delay(1);
  EXPECT_EQ(heard, (std::vector<std::string>{"a delay"}));
  a.on_delay = nullptr;

  heard.clear();
  Write("y");
  EXPECT_EQ(heard, (std::vector<std::string>{"a", "c"}));

  heard.clear();
  TextScreen copy = screen;
  copy.WriteChar('z');
  EXPECT_TRUE(heard.empty());
  sa = TextScreen::Subscription();
  Write("w");
  EXPECT_EQ(heard, (std::vector<std::string>{"c"}));
}

}  // namespace
}  // namespace moonform::platform
