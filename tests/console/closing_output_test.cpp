// SPDX-License-Identifier: GPL-2.0-or-later
// The closing screen as the front-ends show it: typed on a terminal, printed
// as plain lines, and saved as the JSON screen of --screen-out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console/terminal_mirror.h"
#include "finale/closing_screen.h"
#include "gfx/vga.h"
#include "headless/screen_json.h"
#include "pc/cp437.h"
#include "platform/clock.h"
#include "platform/text_screen.h"
#include "support/fakes.h"
#include "support/files.h"

namespace moonform::console {
namespace {

using Style = TerminalMirror::Style;

// A file name with a character outside ASCII: "Zörg" and four underscores.
constexpr std::string_view kAppName = "Z\x94rg____";

using testing::ReadFile;

// Compares `actual` with the golden file tests/fixtures/finale/`name`; with
// MOONFORM_UPDATE_FIXTURES=1 in the environment it rewrites the file instead.
void ExpectGolden(const std::string& actual, const std::string& name) {
  const std::filesystem::path path = std::filesystem::path(MOONFORM_FIXTURES) / "finale" / name;
  const char* update = std::getenv("MOONFORM_UPDATE_FIXTURES");
  if (update && std::string(update) == "1") {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << actual;
    return;
  }
  ASSERT_TRUE(std::filesystem::exists(path)) << path << " is missing";
  EXPECT_EQ(actual, ReadFile(path)) << "differs from " << path;
}

// One closing screen on an 80 x 25 screen, mirrored in `style` (or not at
// all when `style` is null).
struct ClosingRun {
  ClosingRun(bool app_written, const Style* style) {
    std::optional<TerminalMirror> mirror;
    if (style) mirror.emplace(screen, out, *style);
    display.SetMode13h();
    ClosingScreen(vga, screen, app_written, kAppName, BuiltinForm());
  }
  testing::TestDisplay display;
  platform::VirtualClock clock;
  platform::TextScreen screen{clock};
  Vga vga{display};
  std::string out;
};

// A small terminal that understands what the mirror sends: UTF-8, CR, LF,
// relative cursor moves, SGR colours and the cursor's visibility and shape.
struct TerminalModel {
  std::vector<std::u32string> text;
  std::vector<std::vector<int>> fg;
  int x = 0, y = 0, colour = -1, shape = 0;
  bool visible = true;

  // The character and the colour at column `column`, row `row`, both on the
  // screen.
  char32_t& TextAt(int column, int row) {
    return text[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
  }
  int& FgAt(int column, int row) {
    return fg[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
  }
};

void Play(std::string_view bytes, TerminalModel& t) {
  auto& [text, fg, x, y, colour, shape, visible] = t;
  text.assign(25, std::u32string(80, U' '));
  fg.assign(25, std::vector<int>(80, -1));
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    if (bytes[pos] == '\x1b') {
      ASSERT_EQ(bytes[pos + 1], '[');
      const std::size_t end = bytes.find_first_of("ABCDmhlq", pos + 2);
      ASSERT_NE(end, std::string_view::npos);
      const std::string arg(bytes.substr(pos + 2, end - pos - 2));
      const int n = arg.empty() ? 1 : std::atoi(arg.c_str());
      switch (bytes[end]) {
        case 'A':
          y -= n;
          break;
        case 'B':
          y += n;
          break;
        case 'C':
          x += n;
          break;
        case 'D':
          x -= n;
          break;
        case 'm':
          colour = n == 0 ? -1 : n;
          break;
        case 'h':
          ASSERT_EQ(arg, "?25");
          visible = true;
          break;
        case 'l':
          ASSERT_EQ(arg, "?25");
          visible = false;
          break;
        case 'q':
          shape = n;
          break;
      }
      pos = end + 1;
    } else if (bytes[pos] == '\r') {
      x = 0;
      ++pos;
    } else if (bytes[pos] == '\n') {
      ++y;
      ++pos;
    } else {
      ASSERT_GE(bytes[pos] & 0xFF, 0x20) << "a control character at " << pos;
      const char32_t c = pc::DecodeUtf8(bytes, pos);
      ASSERT_TRUE(x >= 0 && x < 80 && y >= 0 && y < 25);
      t.TextAt(x, y) = c;
      t.FgAt(x, y) = colour;
      ++x;
    }
  }
}

TEST(AnsiForegroundTest, MapsThePcColoursToTheSixteenAnsiColours) {
  // black, blue, green, cyan, red, magenta, brown, light gray, then bright.
  const int want[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
  for (int c = 0; c < 16; ++c) EXPECT_EQ(AnsiForeground(static_cast<std::uint8_t>(c)), want[c]);
}

class ClosingOutputTest : public ::testing::TestWithParam<bool> {
 protected:
  std::string Name(const char* ext) const {
    return std::string(GetParam() ? "with_app" : "without_app") + ext;
  }
};

TEST_P(ClosingOutputTest, ScreenJsonMatchesTheGoldenScreen) {
  ClosingRun run(GetParam(), nullptr);
  ExpectGolden(headless::ScreenJson(run.screen), Name(".json"));
}

TEST_P(ClosingOutputTest, TerminalOutputMatchesTheGoldenTyping) {
  const Style style = Style::kTerminal;
  ClosingRun run(GetParam(), &style);
  ExpectGolden(run.out, Name(".ansi"));

  // Played on a terminal, the typing leaves the screen's final picture, with
  // the colours reset, and a visible underline cursor where the screen's is.
  TerminalModel term;
  Play(run.out, term);
  ASSERT_FALSE(HasFatalFailure());
  for (int y = 0; y < 25; ++y) {
    for (int x = 0; x < 80; ++x) {
      const platform::TextCell& cell = run.screen.Cell(x, y);
      ASSERT_EQ(term.TextAt(x, y), pc::Cp437ToUnicode(cell.ch)) << x << "," << y;
      if (cell.ch != ' ') {
        EXPECT_EQ(term.FgAt(x, y), AnsiForeground(cell.fg)) << x << "," << y;
      }
    }
  }
  EXPECT_EQ(term.x, run.screen.CursorX());
  EXPECT_EQ(term.y, run.screen.CursorY());
  EXPECT_EQ(term.colour, -1);
  EXPECT_TRUE(term.visible);
  EXPECT_EQ(term.shape, 3);
}

TEST_P(ClosingOutputTest, PlainOutputIsTheFinalLines) {
  const Style style = Style::kPlain;
  ClosingRun run(GetParam(), &style);
  ExpectGolden(run.out, Name(".txt"));
  EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(run.out.find("\u2502"), std::string::npos);  // no spinner frame
}

INSTANTIATE_TEST_SUITE_P(AppWritten, ClosingOutputTest, ::testing::Bool(),
                         [](const auto& c) { return c.param ? "WithApp" : "WithoutApp"; });

class TerminalMirrorTest : public ::testing::Test {
 protected:
  platform::VirtualClock clock;
  platform::TextScreen screen{clock, 10, 3};
  std::string out;
};

TEST_F(TerminalMirrorTest, TypesWhereTheCursorIsWithoutClearing) {
  TerminalMirror mirror(screen, out, Style::kTerminal);
  screen.RestoreTextMode();
  EXPECT_EQ(out, "");  // nothing before the first character
  screen.WriteChar(0xAB);
  screen.Delay(40);
  EXPECT_EQ(out, "\x1b[37;40m\u00BD");  // shown before the wait
}

TEST_F(TerminalMirrorTest, MovesRelativelyAndEndsAFullRowWithALineEnd) {
  TerminalMirror mirror(screen, out, Style::kTerminal);
  screen.RestoreTextMode();
  for (char c : std::string("0123456789")) screen.WriteChar(static_cast<std::uint8_t>(c));
  screen.GotoXY(3, 0);
  screen.GotoXY(9, 2);
  screen.GotoXY(8, 2);
  mirror.Finish();
  EXPECT_EQ(out, "\x1b[37;40m0123456789\r\n\x1b[A\x1b[3C\x1b[2B\x1b[6C\x1b[D\x1b[0m");
}

TEST_F(TerminalMirrorTest, RestoresColourAndCursorOfARunEndedHalfWay) {
  {
    TerminalMirror mirror(screen, out, Style::kTerminal);
    screen.RestoreTextMode();
    HideCursor(screen);
    screen.SetColour(12);
    screen.WriteChar('a');
    screen.SetColour(12);
    screen.WriteChar('b');  // the same colour is not sent again
  }                         // destroyed without the end of the closing screen
  EXPECT_EQ(out, "\x1b[?25l\x1b[91;40mab\x1b[0m\x1b[?25h");
}

TEST_F(TerminalMirrorTest, FinishesOnceAndThenStaysQuiet) {
  TerminalMirror mirror(screen, out, Style::kTerminal);
  screen.RestoreTextMode();
  ShowCursor(screen);
  mirror.Finish();
  mirror.Finish();
  screen.WriteChar('a');
  screen.Delay(1);
  EXPECT_EQ(out, "\x1b[?25h\x1b[3 q");  // no colour was sent: none to reset
}

TEST_F(TerminalMirrorTest, PlainStylePrintsEachRowOnceAsItEnds) {
  {
    TerminalMirror mirror(screen, out, Style::kPlain);
    screen.RestoreTextMode();
    HideCursor(screen);
    screen.EndLine();
    SpinWrite(screen, "ab c", 4, 1);
    EXPECT_EQ(out, "\n");
    screen.EndLine();
    SpinWrite(screen, "half", 0, 1);  // the cursor's row is printed at the end
  }
  EXPECT_EQ(out, "\nab c\nhalf\n");
}

TEST(TerminalMirrorStyleTest, IsTerminalStyleOnlyOnATerminal) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(TerminalMirror::StyleFor(file), Style::kPlain);

  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  std::FILE* tty = std::fopen(ptsname(master), "w");
  ASSERT_NE(tty, nullptr);
  EXPECT_EQ(TerminalMirror::StyleFor(tty), Style::kTerminal);
  std::fclose(tty);
  close(master);

  // Through a FILE*: the plain lines land in the file.
  {
    platform::VirtualClock clock;
    platform::TextScreen screen(clock);
    TerminalMirror mirror(screen, file);
    screen.RestoreTextMode();
    SpinWrite(screen, "I was sick!", 4, 1);
    screen.EndLine();
  }
  std::rewind(file);
  char line[32] = {};
  ASSERT_NE(std::fgets(line, sizeof line, file), nullptr);
  EXPECT_STREQ(line, "I was sick!\n");
  std::fclose(file);
}

}  // namespace
}  // namespace moonform::console
