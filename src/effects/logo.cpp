// SPDX-License-Identifier: GPL-2.0-or-later
#include "effects/logo.h"

#include <array>

namespace moonform {
namespace {

// One phase of the exit animation. Each frame of the phase clears
// Bar(EraseLeft, LogoY + EraseTop, EraseRight, LogoY + EraseBottom, 0) at the
// current LogoY, draws the logo there and adds Step to LogoY; the phase goes on
// while the new LogoY has not passed Limit (LogoY <= Limit when moving down,
// LogoY >= Limit when moving up). It therefore always ends one step beyond its
// limit, and the next phase draws its first frame there.
struct Phase {
  std::int16_t EraseLeft, EraseTop, EraseRight, EraseBottom;
  std::int16_t Step;
  std::int16_t Limit;

  bool GoesOn(std::int16_t y) const { return Step > 0 ? y <= Limit : y >= Limit; }
};

// The erase rectangles clear what the last step uncovered: moving down, the
// rows above the logo plus its own top row (drawn again at once); moving up,
// the ten rows just below it. They are narrower than the logo, which is why
// the bitmap keeps background at its top-left and bottom-right corners.
constexpr std::array<Phase, 7> kPhases = {{
    // left  top  right bottom  step limit
    {100, -15, 240, 0, +15, 155},  // drop: LogoY 10, 25, ... 145
    {80, 47, 220, 56, -5, 70},     // bounce 1 up: 160, 155, ... 70
    {101, -10, 240, 0, +6, 155},   // bounce 1 down: 65, 71, ... 155
    {80, 47, 220, 56, -3, 120},    // bounce 2 up: 161, 158, ... 122
    {101, -10, 240, 0, +3, 155},   // bounce 2 down: 119, 122, ... 155
    {80, 47, 220, 56, -2, 140},    // bounce 3 up: 158, 156, ... 140
    {101, -10, 240, 0, +3, 155},   // bounce 3 down: 138, 141, ... 153
}};

}  // namespace

void Logo::DrawLogo() {
  for (int row = 0; row < kLogoHeight; ++row) {
    for (int column = 0; column < kLogoWidth; ++column) {
      vga_.PutPixel(static_cast<std::int16_t>(LogoX + column),
                    static_cast<std::int16_t>(LogoY + row),
                    pixels_[static_cast<std::size_t>(row * kLogoWidth + column)]);
    }
  }
}

void Logo::LogoExit() {
  LogoX = kLogoLeft;
  LogoY = kLogoTop;
  for (std::size_t n = 0; n < kPhases.size(); ++n) {
    const Phase& phase = kPhases[n];
    if (n == 1) {
      // Once, between the drop and the first bounce (LogoY is 160): the drop's
      // last frame drew the logo at 145, and the first upward frame still moves
      // down; this clears that strip except columns 95..100.
      vga_.Bar(101, 145, 240, 160, 0);
    }
    do {
      vga_.Bar(phase.EraseLeft, static_cast<std::int16_t>(LogoY + phase.EraseTop), phase.EraseRight,
               static_cast<std::int16_t>(LogoY + phase.EraseBottom), 0);
      DrawLogo();
      LogoY = static_cast<std::int16_t>(LogoY + phase.Step);
      starfield_.StarFrame();
      vga_.WaitRetrace();
    } while (phase.GoesOn(LogoY));
  }
}

}  // namespace moonform
