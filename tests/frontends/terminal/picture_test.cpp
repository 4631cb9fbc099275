// SPDX-License-Identifier: GPL-2.0-or-later
#include "terminal/picture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/cell_grid.h"

namespace moonform::terminal {
namespace {

using platform::DefaultVgaPalette;

constexpr Rgb24 kWhite = 0xFFFFFF;

// A black screen with one star of colour 31 (the brightest gray) at each
// point.
platform::FrameBuffer Stars(const std::vector<std::pair<int, int>>& points) {
  platform::FrameBuffer f{};
  for (auto [x, y] : points) f[static_cast<std::size_t>(y * 320 + x)] = 31;
  return f;
}

int CountColour(const std::vector<Rgb24>& px, Rgb24 c) {
  int n = 0;
  for (Rgb24 p : px) n += p == c;
  return n;
}

// Every scale a terminal of 80 x 25 to 320 x 100 cells gives, and some.
class ScalerSizes : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(ScalerSizes, ALoneStarSurvivesAtFullBrightness) {
  const auto [w, h] = GetParam();
  BrightestScaler s;
  s.Configure(w, h);
  std::vector<Rgb24> px;
  // Stars on every kind of position: corners, odd and even rows and columns.
  for (auto star : std::vector<std::pair<int, int>>{
           {0, 0}, {319, 199}, {161, 101}, {7, 150}, {300, 3}, {1, 1}}) {
    s.Scale(Stars({star}), DefaultVgaPalette(), px);
    ASSERT_EQ(px.size(), static_cast<std::size_t>(w * h));
    EXPECT_GE(CountColour(px, kWhite), 1)
        << w << "x" << h << " star at " << star.first << "," << star.second;
    EXPECT_EQ(CountColour(px, 0) + CountColour(px, kWhite), w * h);  // nothing in between
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ScalerSizes,
                         ::testing::Values(std::pair{66, 50}, std::pair{133, 100},
                                           std::pair{266, 200}, std::pair{97, 73},
                                           std::pair{320, 200}, std::pair{640, 400}));

TEST(BrightestScaler, BrightestPixelWinsOverDimNeighbours) {
  platform::FrameBuffer f{};
  f[0] = 17;  // a dim star
  f[1] = 31;  // a bright one next to it
  f[320] = 20;
  BrightestScaler s;
  s.Configure(160, 100);
  std::vector<Rgb24> px;
  s.Scale(f, DefaultVgaPalette(), px);
  EXPECT_EQ(px[0], kWhite);
}

TEST(BrightestScaler, UsesThePaletteAsItStands) {
  platform::FrameBuffer f{};
  f[5 * 320 + 5] = 200;
  platform::Palette p = DefaultVgaPalette();
  p[200] = {63, 0, 32};
  BrightestScaler s;
  s.Configure(320, 200);
  std::vector<Rgb24> px;
  s.Scale(f, p, px);
  EXPECT_EQ(px[5 * 320 + 5], 0xFF0082u);
}

TEST(SymbolRenderer, HalfBlocksTwoPixelsACell) {
  platform::FrameBuffer f{};
  // Full size: picture row 0 is screen row 0; a star at (3, 1) is the lower
  // half of cell (3, 0), one at (4, 2) the upper half of cell (4, 1).
  f[1 * 320 + 3] = 31;
  f[2 * 320 + 4] = 31;
  CellGrid g;
  g.Resize(320, 100);
  SymbolRenderer r(Symbols::kHalfBlocks);
  r.Render(f, DefaultVgaPalette(), {}, g);
  const Cell lower = g.at(3, 0);
  EXPECT_EQ(lower.ch, U'\u2580');
  EXPECT_EQ(lower.fg, 0u);
  EXPECT_EQ(lower.bg, kWhite);
  const Cell upper = g.at(4, 1);
  EXPECT_EQ(upper.ch, U'\u2580');
  EXPECT_EQ(upper.fg, kWhite);
  EXPECT_EQ(upper.bg, 0u);
  // Same colour above and below: a blank.
  EXPECT_EQ(g.at(10, 10).ch, U' ');
}

// Each quadrant of a cell on its own, and two on a diagonal.
TEST(SymbolRenderer, QuadrantsFourPixelsACell) {
  struct Q {
    int dx, dy;
    char32_t ch;
  };
  for (const Q& q :
       {Q{0, 0, U'\u2598'}, Q{1, 0, U'\u259D'}, Q{0, 1, U'\u2596'}, Q{1, 1, U'\u2597'}}) {
    platform::FrameBuffer f{};
    f[static_cast<std::size_t>((10 + q.dy) * 320 + 20 + q.dx)] = 31;
    CellGrid g;
    g.Resize(160, 100);
    SymbolRenderer r(Symbols::kQuadrants);
    r.Render(f, DefaultVgaPalette(), {}, g);
    EXPECT_EQ(g.at(10, 5).ch, q.ch) << q.dx << "," << q.dy;
    EXPECT_EQ(g.at(10, 5).fg, kWhite);
    EXPECT_EQ(g.at(10, 5).bg, 0u);
  }
  platform::FrameBuffer f{};
  f[10 * 320 + 20] = 31;
  f[11 * 320 + 21] = 31;
  CellGrid g;
  g.Resize(160, 100);
  SymbolRenderer(Symbols::kQuadrants).Render(f, DefaultVgaPalette(), {}, g);
  EXPECT_EQ(g.at(10, 5).ch, U'\u259A');
}

// Every size from the smallest readable pane up: no star is lost, in any
// character set.
TEST(SymbolRenderer, StarsShowAtEverySize) {
  for (Symbols s : {Symbols::kQuadrants, Symbols::kHalfBlocks, Symbols::kAscii}) {
    for (auto [c, r] : {std::pair{56, 21}, {64, 24}, {133, 50}, {267, 100}}) {
      platform::FrameBuffer f{};
      f[77 * 320 + 123] = 31;
      CellGrid g;
      g.Resize(c, r);
      SymbolRenderer(s).Render(f, DefaultVgaPalette(), {}, g);
      int lit = 0;
      for (const Cell& cell : g.cells)
        lit += cell.bg == kWhite || (cell.ch != U' ' && cell.fg == kWhite);
      EXPECT_GE(lit, 1) << c << "x" << r;
    }
  }
}

// Colours at 256 and at 16: the cube, the gray ramp, the sixteen; a dim star
// stays a dark gray at 16 instead of going black.
TEST(Quantize, NearestColourOfEachDepth) {
  struct Q {
    Rgb24 c;
    ColourDepth depth;
    int number;
    Rgb24 shown;
  };
  for (const Q& q :
       {Q{0xFFFFFF, ColourDepth::k256, 231, 0xFFFFFF},
        Q{0xFF0000, ColourDepth::k256, 196, 0xFF0000},
        Q{0x808080, ColourDepth::k256, 244, 0x808080},
        Q{0x101010, ColourDepth::k256, 233, 0x121212}, Q{0x000000, ColourDepth::k16, 0, 0x000000},
        Q{0xFFFFFF, ColourDepth::k16, 15, 0xFFFFFF}, Q{0xAA0000, ColourDepth::k16, 1, 0xCD0000},
        Q{0x404040, ColourDepth::k16, 8, 0x7F7F7F}, Q{0x080808, ColourDepth::k16, 0, 0x000000},
        Q{0x123456, ColourDepth::kTrue, 0, 0x123456}}) {
    EXPECT_EQ(ColourNumber(q.c, q.depth), q.number) << std::hex << q.c;
    EXPECT_EQ(Quantize(q.c, q.depth), q.shown) << std::hex << q.c;
  }
  // The sequences: 38;5;n and 48;5;n at 256, 30..37/90..97 and 40..47/100..107
  // at 16.
  CellGrid g;
  g.Resize(2, 1);
  g.at(0, 0) = {U'x', 0xFF0000, 0xFFFFFF};
  g.at(1, 0) = {U'y', 0x404040, 0x000000};
  std::string out;
  EncodeChanges(CellGrid{}, g, out, EncodeOptions{3, 2, ColourDepth::k256});
  EXPECT_EQ(out, "\x1b[3;4H\x1b[48;5;231m\x1b[38;5;196mx\x1b[48;5;16m\x1b[38;5;238my");
  out.clear();
  EncodeChanges(CellGrid{}, g, out, EncodeOptions{0, 0, ColourDepth::k16});
  EXPECT_EQ(out, "\x1b[1;1H\x1b[107m\x1b[91mx\x1b[40m\x1b[90my");
}

struct FitCase {
  int cols, rows;
  PictureRect want;
};

TEST(FitPicture, FourToThreeInTwoToOneCells) {
  for (const FitCase& c : {FitCase{160, 50, {13, 0, 133, 50}}, FitCase{320, 100, {26, 0, 267, 100}},
                           FitCase{80, 25, {6, 0, 67, 25}}, FitCase{80, 24, {8, 0, 64, 24}},
                           FitCase{80, 60, {0, 15, 80, 30}},
                           // A huge pane gets a picture of at most 320 x 120 cells, centred.
                           FitCase{20000, 20000, {9840, 9940, 320, 120}}}) {
    const PictureRect r = FitPicture(c.cols, c.rows, 2.0);
    EXPECT_EQ(r.x, c.want.x) << c.cols << "x" << c.rows;
    EXPECT_EQ(r.y, c.want.y) << c.cols << "x" << c.rows;
    EXPECT_EQ(r.cols, c.want.cols) << c.cols << "x" << c.rows;
    EXPECT_EQ(r.rows, c.want.rows) << c.cols << "x" << c.rows;
  }
}

// Plays `bytes` onto a grid the way a terminal would: cursor moves (CSI r;c H),
// truecolour SGRs and UTF-8 characters. Enough to check the encoder's output
// lands every cell where it belongs.
void Play(const std::string& bytes, CellGrid& g) {
  int x = 0, y = 0;
  Rgb24 fg = 0, bg = 0;
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (bytes[i] == '\x1b') {
      ASSERT_EQ(bytes[i + 1], '[');
      std::size_t j = i + 2;
      std::vector<unsigned> n{0};
      while (j < bytes.size() && (std::isdigit(bytes[j]) || bytes[j] == ';')) {
        if (bytes[j] == ';')
          n.push_back(0);
        else
          n.back() = n.back() * 10 + static_cast<unsigned>(bytes[j] - '0');
        ++j;
      }
      if (bytes[j] == 'H') {
        y = static_cast<int>(n[0]) - 1;
        x = static_cast<int>(n[1]) - 1;
      } else if (bytes[j] == 'm') {
        ASSERT_EQ(n.size(), 5u);
        const Rgb24 c = (n[2] << 16) | (n[3] << 8) | n[4];
        (n[0] == 38 ? fg : bg) = c;
      } else {
        ADD_FAILURE() << "unexpected sequence ending in " << bytes[j];
      }
      i = j + 1;
      continue;
    }
    std::size_t len = (bytes[i] & 0x80) == 0 ? 1 : (bytes[i] & 0xE0) == 0xC0 ? 2 : 3;
    const char32_t ch = len == 1 ? static_cast<unsigned char>(bytes[i]) : U'\u2580';
    ASSERT_LT(x, g.cols);
    g.at(x, y) = {ch, fg, bg};
    ++x;
    i += len;
  }
}

bool SameLook(const CellGrid& a, const CellGrid& b) {
  for (int y = 0; y < a.rows; ++y)
    for (int x = 0; x < a.cols; ++x)
      if (!a.at(x, y).SameLook(b.at(x, y))) return false;
  return true;
}

TEST(EncodeChanges, FirstPictureWritesEveryCellThenOnlyChanges) {
  CellGrid a, b, screen;
  a.Resize(20, 4);
  screen.Resize(20, 4);
  std::string out;
  EXPECT_EQ(EncodeChanges(CellGrid{}, a, out), 80);
  Play(out, screen);
  EXPECT_TRUE(SameLook(screen, a));

  b = a;
  b.at(3, 1) = {U'\u2580', kWhite, 0x102030};
  b.at(5, 1) = {U'\u2580', kWhite, 0x102030};  // a gap of one: rewritten, not jumped
  b.at(19, 3) = {U' ', 0, 0x405060};           // last column, last row
  b.at(0, 2) = {U' ', 0x123456, 0};            // only the ignored fg of a blank differs
  out.clear();
  EXPECT_EQ(EncodeChanges(a, b, out), 3);
  Play(out, screen);
  EXPECT_TRUE(SameLook(screen, b));

  out.clear();
  EXPECT_EQ(EncodeChanges(b, b, out), 0);
  EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace moonform::terminal
