// SPDX-License-Identifier: GPL-2.0-or-later
#include "effects/logo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "form/builtin_form.h"
#include "support/fakes.h"

namespace moonform {
namespace {

std::uint8_t LogoAt(int row, int column) {
  return kLogoPixels[static_cast<std::size_t>(row * kLogoWidth + column)];
}

// A visible pixel meant to be `want`: stars (16..31) may show on black.
bool Shows(std::uint8_t got, std::uint8_t want) {
  return got == want || (want == 0 && got >= 16 && got <= 31);
}

// The pixel at (x, y) is the byte at (320 * y + x) modulo 65,536.
std::size_t OffsetOf(int x, int y) {
  return static_cast<std::uint16_t>(320 * y + x);
}

// The byte at 320 * y + x itself, for a place the test has already wrapped.
std::size_t ByteAt(int x, int y) {
  return static_cast<std::size_t>(320 * y + x);
}

TEST(LogoBitmap, KeepsTheCornersTheEraseStripsMissAsBackground) {
  for (int row = 0; row < kLogoHeight; ++row) {
    for (int column = 0; column < kLogoWidth; ++column) {
      const bool top_left = (row <= 14 && column <= 4) || (row <= 5 && column <= 5);
      const bool bottom_right = row >= 42 && column >= 125;
      const int v = LogoAt(row, column);
      if (top_left || bottom_right) {
        EXPECT_EQ(v, 0) << "row " << row << " column " << column;
      } else {
        EXPECT_TRUE(v == 0 || (v >= 39 && v <= 249))
            << "row " << row << " column " << column << " holds " << v;
      }
    }
  }
}

TEST(LogoBitmap, HasAPicture) {
  int lit = 0;
  for (std::uint8_t v : kLogoPixels) lit += v != 0;
  EXPECT_GT(lit, kLogoWidth * kLogoHeight / 5);
}

// One phase of the exit animation as the show must play it: the LogoY of the
// first and last frame drawn, the step, the number of frames and the erase
// rectangle relative to LogoY.
struct PhaseCase {
  const char* name;
  int first, last, step, frames;
  int x1, top, x2, bottom;  // Bar(x1, LogoY + top, x2, LogoY + bottom, 0)
};

const PhaseCase kExitPhases[] = {
    {"drop", 10, 145, 15, 10, 100, -15, 240, 0},
    {"bounce 1 up", 160, 70, -5, 19, 80, 47, 220, 56},
    {"bounce 1 down", 65, 155, 6, 16, 101, -10, 240, 0},
    {"bounce 2 up", 161, 122, -3, 14, 80, 47, 220, 56},
    {"bounce 2 down", 119, 155, 3, 13, 101, -10, 240, 0},
    {"bounce 3 up", 158, 140, -2, 10, 80, 47, 220, 56},
    {"bounce 3 down", 138, 153, 3, 6, 101, -10, 240, 0},
};

struct Rect {
  int x1, y1, x2, y2;
};

// What one frame must do: the rectangles it clears, in order, and where it
// draws the logo.
struct ExpectedFrame {
  const char* phase;
  std::vector<Rect> erases;
  int logo_y;
  int step;
};

std::vector<ExpectedFrame> ExpectedFrames() {
  std::vector<ExpectedFrame> frames;
  for (const PhaseCase& p : kExitPhases) {
    for (int k = 0; k < p.frames; ++k) {
      const int y = p.first + k * p.step;
      ExpectedFrame f{p.name, {{p.x1, y + p.top, p.x2, y + p.bottom}}, y, p.step};
      // Between the drop and the first bounce, once, before the first upward
      // frame's own rectangle.
      if (k == 0 && frames.size() == 10) f.erases.insert(f.erases.begin(), {101, 145, 240, 160});
      frames.push_back(f);
    }
  }
  return frames;
}

TEST(LogoExitPlan, PhasesEndWhereTheirListsSay) {
  for (const PhaseCase& p : kExitPhases) {
    EXPECT_EQ(p.first + (p.frames - 1) * p.step, p.last) << p.name;
  }
  EXPECT_EQ(ExpectedFrames().size(), 88u);
}

// A test frame buffer filled with colours 32..231, which the stars cannot
// draw over, so everything the animation clears shows as 0 (or as a star).
void FillWithPattern(platform::FrameBuffer& frame) {
  for (std::size_t i = 0; i < frame.size(); ++i)
    frame[i] = static_cast<std::uint8_t>(32 + (i * 7 + i / 320) % 200);
}

class LogoExitTest : public ::testing::Test {
 protected:
  LogoExitTest() {
    for (int n = 1; n <= Starfield::kStarCount; ++n) starfield.SpawnStar(n);
    vga.SetMode13h();
    FillWithPattern(display.frame());
  }

  // Runs the animation and hands each frame boundary, with its number from
  // 0, to `check`.
  template <typename Check>
  void RunExit(Check check) {
    int frame = 0;
    display.on_frame = [&](testing::TestDisplay& d) { check(frame++, d.frame()); };
    logo.LogoExit();
    display.on_frame = nullptr;
  }

  testing::TestDisplay display;
  testing::NullConsole console;
  Vga vga{display};
  platform::Random random{20261220};
  Starfield starfield{vga, random};
  Logo logo{vga, starfield, kLogoPixels};
};

// Frame by frame, the frame buffer must hold exactly what the expected erase
// rectangles and logo draws leave on the starting pattern, with the address
// rule applied and nothing clipped; only stars may show where that is 0.
TEST_F(LogoExitTest, EveryFrameErasesDrawsAndStepsAsThePhasesSay) {
  const std::vector<ExpectedFrame> want = ExpectedFrames();
  platform::FrameBuffer model = display.frame();
  std::vector<int> seen_y;

  RunExit([&](int n, const platform::FrameBuffer& frame) {
    seen_y.push_back(logo.LogoY);
    if (n >= static_cast<int>(want.size())) return;
    const ExpectedFrame& f = want[static_cast<std::size_t>(n)];
    for (const Rect& r : f.erases)
      for (int y = r.y1; y <= r.y2; ++y)
        for (int x = r.x1; x < r.x2; ++x) model[OffsetOf(x, y)] = 0;
    for (int row = 0; row < kLogoHeight; ++row)
      for (int column = 0; column < kLogoWidth; ++column)
        model[OffsetOf(95 + column, f.logo_y + row)] = LogoAt(row, column);

    int wrong = 0;
    for (std::size_t i = 0; i < frame.size(); ++i) {
      const bool ok = i < 64000 ? Shows(frame[i], model[i]) : frame[i] == model[i];
      if (!ok && ++wrong <= 3) {
        ADD_FAILURE() << "frame " << n << " (" << f.phase << ", LogoY " << f.logo_y << "): offset "
                      << i << " (x " << i % 320 << ", y " << i / 320 << ") holds " << int{frame[i]}
                      << ", want " << int{model[i]};
      }
    }
    EXPECT_EQ(wrong, 0) << "frame " << n;
  });

  ASSERT_EQ(seen_y.size(), want.size());
  for (std::size_t n = 0; n < want.size(); ++n)
    EXPECT_EQ(seen_y[n], want[n].logo_y + want[n].step) << "LogoY at the boundary of frame " << n;
  EXPECT_EQ(display.frames, 88);
  EXPECT_EQ(logo.LogoX, 95);
  EXPECT_EQ(logo.LogoY, 156);
}

TEST_F(LogoExitTest, FirstDropRectangleStartsInTheHiddenTail) {
  const platform::FrameBuffer before = display.frame();
  RunExit([&](int n, const platform::FrameBuffer& frame) {
    if (n != 0) return;
    // Rows -5..-1 of columns 100..239 are offsets 64,036 + 320k onward.
    for (int y = -5; y <= -1; ++y) {
      const std::size_t left = OffsetOf(100, y);
      EXPECT_GE(left, 64000u);
      for (std::size_t i = left; i < left + 140; ++i) EXPECT_EQ(frame[i], 0) << "row " << y;
      EXPECT_EQ(frame[left - 1], before[left - 1]) << "row " << y << " column 99";
      EXPECT_EQ(frame[left + 140], before[left + 140]) << "row " << y << " column 240";
    }
    // On screen it clears rows 0..9 above the logo, columns 100..239 only.
    for (int y = 0; y <= 9; ++y) {
      for (int x = 95; x <= 99; ++x) EXPECT_EQ(frame[OffsetOf(x, y)], before[OffsetOf(x, y)]);
      for (int x = 100; x <= 239; ++x) EXPECT_LE(frame[OffsetOf(x, y)], 31);
    }
  });
}

TEST_F(LogoExitTest, FirstBounceFrameWrapsBelowTheScreenUnclipped) {
  RunExit([&](int n, const platform::FrameBuffer& frame) {
    if (n != 10) return;  // the first upward frame: logo drawn at LogoY 160
    // The one-off rectangle cleared rows 145..159 of columns 101..239.
    for (int y = 145; y <= 159; ++y)
      for (int x = 101; x <= 239; ++x) ASSERT_LE(frame[OffsetOf(x, y)], 31) << x << "," << y;
    // Logo rows 0..39 are on screen at rows 160..199.
    for (int row = 0; row < 40; ++row)
      for (int c = 0; c < kLogoWidth; ++c)
        ASSERT_TRUE(Shows(frame[ByteAt(95 + c, 160 + row)], LogoAt(row, c))) << row << "," << c;
    // Rows 200..204 (logo rows 40..44) are in the hidden tail.
    for (int row = 40; row < 45; ++row)
      for (int c = 0; c < kLogoWidth; ++c)
        ASSERT_EQ(frame[64000u + ByteAt(95 + c, row - 40)], LogoAt(row, c)) << row << "," << c;
    // Rows 205 and 206 (logo rows 45 and 46) show in screen rows 0 and 1,
    // 64 columns further right: columns 159..302.
    for (int row = 45; row < 47; ++row)
      for (int c = 0; c < kLogoWidth; ++c)
        ASSERT_TRUE(Shows(frame[ByteAt(159 + c, row - 45)], LogoAt(row, c))) << row << "," << c;
    // The upward rectangle, rows 207..216 of columns 80..219, is a black band
    // in screen rows 2..11, columns 144..283; column 284 keeps its pixels.
    for (int y = 2; y <= 11; ++y) {
      for (int x = 144; x <= 283; ++x) ASSERT_LE(frame[ByteAt(x, y)], 31) << x << "," << y;
      EXPECT_GE(frame[ByteAt(284, y)], 32) << "row " << y;
    }
  });
}

}  // namespace
}  // namespace moonform
