// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "effects/choreography.h"
#include "gfx/vga.h"
#include "platform/random.h"

namespace moonform {

// One star: its place in space and where it was last drawn.
struct Star {
  std::int16_t X = 0;        // across, positive to the right; -8192..8191 once updated
  std::int16_t Y = 0;        // up and down, positive downward; -8192..8191 once updated
  std::int16_t Z = 0;        // depth, larger is farther; 256..15756 once updated
  std::int16_t ScreenX = 0;  // column of the last projection; drawn when 0..319
  std::int16_t ScreenY = 0;  // row of the last projection; drawn when 0..199
};

// The background: 5000 stars that draw straight into the frame buffer, erase
// their own previous pixel and only ever touch pixels of colour 0..31, so
// everything drawn in colours 32..255 stays in front of them.
class Starfield {
 public:
  static constexpr int kStarCount = 5000;

  Starfield(Vga& vga, platform::Random& random) : vga_(vga), random_(random) {}

  // Star n, 1..5000.
  Star& star(int n) { return Stars[static_cast<std::size_t>(n - 1)]; }
  const Star& star(int n) const { return Stars[static_cast<std::size_t>(n - 1)]; }

  // Gives star n a fresh random position anywhere in the box.
  void SpawnStar(int n);
  // Gives star n a new position after it left the depth range: the near band
  // if it went beyond the far limit, the far band if it came too near.
  void RespawnStar(int n);
  // One frame of one star: erase, advance, turn, respawn, fold, project, draw.
  void MoveStar(Star& star, int n);
  // Sets (x, y) to colour if the pixel there has colour 0..31. The caller has
  // checked that (x, y) is on the screen.
  void PlotStar(std::int16_t x, std::int16_t y, std::uint8_t colour);
  // One animation frame: every star moved in index order, then one tick of
  // the script. Never waits.
  void StarFrame();

  std::array<Star, kStarCount> Stars{};
  MotionState motion;
  Choreography script;

 private:
  void MoveStar(Star& star, int n, const MotionState& m, std::uint8_t* frame);

  Vga& vga_;
  platform::Random& random_;
};

}  // namespace moonform
