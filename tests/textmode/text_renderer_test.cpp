// SPDX-License-Identifier: GPL-2.0-or-later
// The text mode's picture: the closing screen as a VGA shows it, the glyphs
// of the characters the show writes, and the cursor's shape and blink.
#include "textmode/text_renderer.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "finale/closing_screen.h"
#include "gfx/vga.h"
#include "platform/clock.h"
#include "platform/text_screen.h"
#include "support/fakes.h"
#include "support/image.h"
#include "support/indexed_png.h"
#include "support/picture.h"
#include "textmode/text_font.h"

namespace moonform::textmode {
namespace {

std::vector<std::uint8_t> Render(const platform::TextScreen& screen, bool cursor_on) {
  std::vector<std::uint8_t> picture(kPictureBytes, 0xEE);
  RenderTextScreen(screen, cursor_on, picture);
  return picture;
}

// Compares a picture with a golden PNG under fixtures/textmode/, or writes the
// PNG when fixtures are being updated; on a difference, names the first cell
// that differs.
void ExpectGoldenPicture(const std::string& name, const std::vector<std::uint8_t>& picture) {
  const std::string path = std::string(MOONFORM_FIXTURES) + "/textmode/" + name;
  if (testing::UpdatingFixtures()) {
    ASSERT_TRUE(testing::WriteIndexedPng(path, picture.data(), kPictureWidth, kPictureHeight,
                                         TextPalette(), 16));
    return;
  }
  const testing::Image golden = testing::ReadIndexedPng(path);
  ASSERT_TRUE(golden.ok) << "missing golden picture " << path
                         << " (run with MOONFORM_UPDATE_FIXTURES=1 to write it)";
  ASSERT_EQ(golden.width, kPictureWidth);
  ASSERT_EQ(golden.height, kPictureHeight);
  for (std::size_t i = 0; i < picture.size(); ++i) {
    if (picture[i] != golden.pixels[i]) {
      const int x = static_cast<int>(i % kPictureWidth);
      const int y = static_cast<int>(i / kPictureWidth);
      FAIL() << name << " differs first at pixel " << x << "," << y << " (cell " << x / 8 << ","
             << y / 16 << "): " << int{picture[i]} << " instead of " << int{golden.pixels[i]};
    }
  }
}

// The closing screen as the show leaves it: run on a text screen of its own.
void RunClosingScreen(platform::TextScreen& screen, bool app_written) {
  testing::TestDisplay display;
  Vga vga(display);
  display.SetMode13h();
  ClosingScreen(vga, screen, app_written, "K\x94nigOwl", BuiltinForm());  // "KönigOwl"
}

TEST(TextRendererTest, DrawsTheClosingScreenAsTheVgaShowsIt) {
  const struct {
    bool app_written;
    bool cursor_on;
    const char* golden;
  } cases[] = {
      {true, true, "closing_with_app.png"},
      {true, false, "closing_with_app_blink_off.png"},
      {false, true, "closing_without_app.png"},
      {false, false, "closing_without_app_blink_off.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.golden);
    platform::VirtualClock clock;
    platform::TextScreen screen(clock);
    RunClosingScreen(screen, c.app_written);
    ExpectGoldenPicture(c.golden, Render(screen, c.cursor_on));
  }
}

TEST(TextRendererTest, DrawsEachCellsGlyphInItsColourAndTheCursorInTheCellsColour) {
  platform::VirtualClock clock;
  platform::TextScreen screen(clock);
  screen.RestoreTextMode();
  screen.GotoXY(79, 0);
  screen.SetColour(12);
  screen.WriteChar('A');  // the last column: the cursor wraps to (0, 1)
  screen.SetColour(3);
  screen.WriteChar(0xDB);  // a full block at (0, 1); the cursor moves to (1, 1)
  screen.GotoXY(0, 1);     // back onto the block, whose colour the cursor takes
  screen.SetCursorShape(0x05, 0x06);
  const std::vector<std::uint8_t> picture = Render(screen, true);
  const auto at = [&](int x, int y) { return picture[static_cast<std::size_t>(y * 640 + x)]; };
  for (int line = 0; line < 16; ++line) {
    for (int px = 0; px < 8; ++px) {
      const bool lit = kTextFont['A'][static_cast<std::size_t>(line)] & (0x80 >> px);
      ASSERT_EQ(at(632 + px, line), lit ? 12 : 0) << px << "," << line;
      ASSERT_EQ(at(px, 16 + line), 3);
    }
  }
  // Everything else is black.
  int lit = 0;
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 640; ++x) {
      if ((y < 16 && x >= 632) || (y >= 16 && y < 32 && x < 8)) continue;
      lit += at(x, y) != 0;
    }
  }
  EXPECT_EQ(lit, 0);

  // The cursor on an empty cell: lines 13 and 14, in that cell's colour.
  screen.GotoXY(40, 10);
  const std::vector<std::uint8_t> with_cursor = Render(screen, true);
  for (int line = 0; line < 16; ++line) {
    const std::uint8_t want = line == 13 || line == 14 ? platform::TextScreen::kStartColour : 0;
    EXPECT_EQ(with_cursor[static_cast<std::size_t>(160 + line) * 640 + 320], want) << line;
  }
}

TEST(TextRendererTest, ShowsTheCursorOnlyInTheShownHalfOfItsBlinkAndWhenItsShapeIsVisible) {
  platform::VirtualClock clock;
  platform::TextScreen screen(clock);
  screen.RestoreTextMode();
  screen.GotoXY(3, 2);
  const std::vector<std::uint8_t> blank = Render(screen, false);
  EXPECT_NE(Render(screen, true), blank) << "the mode's own cursor shows";
  HideCursor(screen);
  EXPECT_EQ(Render(screen, true), blank) << "a hidden cursor";
  ShowCursor(screen);
  EXPECT_NE(Render(screen, true), blank);

  const struct {
    std::int64_t frame;
    bool on;
  } blink[] = {{0, true}, {15, true}, {16, false}, {31, false}, {32, true}, {70, true}};
  for (const auto& b : blink) EXPECT_EQ(CursorBlinkOn(b.frame), b.on) << b.frame;
}

TEST(TextRendererTest, CarriesCursorShapesOverAsTheVgaBiosDoes) {
  const struct {
    std::uint8_t start;
    std::uint8_t end;
    CursorLines lines;
  } cases[] = {
      {0x05, 0x06, {true, 13, 14}},  // the show's own cursor: a low underline
      {0x06, 0x07, {true, 13, 14}},  // the mode's cursor
      {0x07, 0x07, {true, 14, 14}},  // one line
      {0x00, 0x07, {true, 0, 15}},   // a block
      {0x04, 0x07, {true, 8, 15}},   // the lower half
      {0x00, 0x01, {true, 0, 1}},    // at the top, kept
      {0x0D, 0x0E, {true, 13, 14}},  // already in the 16-line cell's terms
      {0x26, 0x07, {false, 0, 0}},   // hidden by bit 5
      {0x07, 0x05, {false, 0, 0}},   // start below end
  };
  for (const auto& c : cases) {
    platform::VirtualClock clock;
    platform::TextScreen screen(clock);
    screen.SetCursorShape(c.start, c.end);
    EXPECT_EQ(CursorScanLines(screen), c.lines) << int{c.start} << "," << int{c.end};
  }
}

// The glyph as eight-character rows, '#' for a lit pixel.
std::vector<std::string> Rows(std::uint8_t ch) {
  std::vector<std::string> rows;
  for (const std::uint8_t bits : kTextFont[ch]) {
    std::string row;
    for (int x = 0; x < 8; ++x) row += (bits & (0x80 >> x)) ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

TEST(TextFontTest, DrawsTheCharactersTheShowWritesWithTheirOwnGlyphs) {
  // The spinner's frames, the one-half sign of the credit line and a letter
  // of a handle, as the VGA's font draws them.
  const struct {
    std::uint8_t ch;
    std::vector<std::string> rows;
  } cases[] = {
      {0xB3,  // │ the spinner's first frame
       {"...##...", "...##...", "...##...", "...##...", "...##...", "...##...", "...##...",
        "...##...", "...##...", "...##...", "...##...", "...##...", "...##...", "...##...",
        "...##...", "...##..."}},
      {0xC4,  // ─
       {"........", "........", "........", "........", "........", "........", "........",
        "########", "........", "........", "........", "........", "........", "........",
        "........", "........"}},
      {0xAB,  // ½
       {"........", "##......", "##......", "##....#.", "##...##.", "##..##..", "...##...",
        "..##....", ".##.....", "##..###.", "#..##.##", ".....##.", "....##..", "...#####",
        "........", "........"}},
      {0x82,  // é
       {"........", "....##..", "...##...", "..##....", "........", ".#####..", "##...##.",
        "#######.", "##......", "##......", "##...##.", ".#####..", "........", "........",
        "........", "........"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Rows(c.ch), c.rows) << std::hex << int{c.ch};

  // Every character the closing screen, a runtime error line and a handle
  // can put on the screen has a glyph of its own: no two bytes share one,
  // and only the blanks (0, the space, the no-break space FFh) are empty.
  std::set<std::vector<std::string>> seen;
  for (int ch = 1; ch < 256; ++ch) {
    const std::vector<std::string> rows = Rows(static_cast<std::uint8_t>(ch));
    const bool blank = rows == Rows(0);
    if (ch == ' ' || ch == 0xFF) {
      EXPECT_TRUE(blank) << std::hex << ch;
      continue;
    }
    EXPECT_FALSE(blank) << "byte " << std::hex << ch << " has no glyph";
    EXPECT_TRUE(seen.insert(rows).second) << "byte " << std::hex << ch << " repeats a glyph";
  }
}

}  // namespace
}  // namespace moonform::textmode
