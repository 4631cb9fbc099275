// SPDX-License-Identifier: GPL-2.0-or-later
#include "effects/starfield.h"

namespace moonform {
namespace {

// Spread of a fresh X or Y: -32767..32767, folded into the box on first update.
std::int16_t WideCoordinate(platform::Random& random) {
  return static_cast<std::int16_t>(static_cast<std::int32_t>(random.Below(65535)) - 32767);
}

// Low 14 bits, sign-extended: space repeats every 16384 units.
std::int16_t Fold(std::int16_t v) {
  return static_cast<std::int16_t>(((v + 8192) & 0x3FFF) - 8192);
}

// (a * p + b * q) >> 15 in 32 bits with an arithmetic shift; low 16 bits kept.
std::int16_t Turn(std::int16_t a, std::int16_t p, std::int16_t b, std::int16_t q) {
  const std::int32_t sum = static_cast<std::int32_t>(a) * p + static_cast<std::int32_t>(b) * q;
  return static_cast<std::int16_t>(sum >> 15);
}

// Without short-circuits, so that it compiles to no branch.
bool OnScreen(std::int16_t x, std::int16_t y) {
  return (static_cast<std::uint16_t>(x) <= 319) & (static_cast<std::uint16_t>(y) <= 199);
}

}  // namespace

void Starfield::SpawnStar(int n) {
  Star& s = star(n);
  s.X = WideCoordinate(random_);
  s.Y = WideCoordinate(random_);
  s.Z = static_cast<std::int16_t>(random_.Below(16000) + 256);
  s.ScreenX = 160;
  s.ScreenY = 100;
}

void Starfield::RespawnStar(int n) {
  Star& s = star(n);
  s.X = WideCoordinate(random_);
  s.Y = WideCoordinate(random_);
  if (s.Z >= 256) {
    s.Z = static_cast<std::int16_t>(random_.Below(256) + 256);  // near band 256..511
  } else {
    s.Z = static_cast<std::int16_t>(random_.Below(1256) + 14500);  // far band 14500..15755
  }
}

void Starfield::PlotStar(std::int16_t x, std::int16_t y, std::uint8_t colour) {
  if (vga_.GetPixel(x, y) <= 31) vga_.PutPixel(x, y, colour);
}

void Starfield::MoveStar(Star& s, int n) {
  const MotionState m = motion;
  MoveStar(s, n, m, vga_.display().frame().data());
}

// Pixels are plotted without a branch: whether a star is on the screen and
// what lies under it change from star to star and would mispredict. The
// byte at the star's offset is always in the frame buffer, which spans all
// 65,536 offsets, and is written back unchanged when the star doesn't paint.
inline void Starfield::MoveStar(Star& s, int n, const MotionState& m, std::uint8_t* frame) {
  auto plot = [frame](std::int16_t x, std::int16_t y, std::uint8_t colour) {
    std::uint8_t* pixel = frame + Vga::Offset(x, y);
    const std::uint8_t under = *pixel;
    // All ones where the star paints, else zero: a select the compiler keeps
    // branch-free.
    const auto paints =
        static_cast<std::uint8_t>(-static_cast<int>(OnScreen(x, y) & (under <= 31)));
    *pixel = static_cast<std::uint8_t>((colour & paints) | (under & ~paints));
  };
  plot(s.ScreenX, s.ScreenY, 0);

  s.Z = static_cast<std::int16_t>(s.Z - m.ZoomStep);
  if (m.RotateY) {
    const std::int16_t x = s.X;
    const std::int16_t z = s.Z;
    s.X = Turn(x, m.CosY, z, m.SinY);
    s.Z = Turn(z, m.CosY, x, static_cast<std::int16_t>(-m.SinY));
  }
  if (m.RotateX) {
    const std::int16_t y = s.Y;
    const std::int16_t z = s.Z;
    s.Y = Turn(y, m.CosX, z, m.SinX);
    s.Z = Turn(z, m.CosX, y, static_cast<std::int16_t>(-m.SinX));
  }
  if (m.RotateZ) {
    const std::int16_t x = s.X;
    const std::int16_t y = s.Y;
    s.X = Turn(x, m.CosZ, y, m.SinZ);
    s.Y = Turn(y, m.CosZ, x, static_cast<std::int16_t>(-m.SinZ));
  }
  if (s.Z < 256 || s.Z > 15756) RespawnStar(n);

  s.X = Fold(s.X);
  s.Y = Fold(s.Y);

  const std::int16_t d = static_cast<std::int16_t>(s.Z / 256);
  s.ScreenX = static_cast<std::int16_t>(s.X / d + 160);
  s.ScreenY = static_cast<std::int16_t>(s.Y / d + 100);
  plot(s.ScreenX, s.ScreenY, static_cast<std::uint8_t>(31 - s.Z / 1024));
}

void Starfield::StarFrame() {
  // The motion is copied once a frame: the frame buffer's bytes may alias
  // anything, so every pixel written would otherwise reload it.
  const MotionState m = motion;
  std::uint8_t* frame = vga_.display().frame().data();
  for (int n = 1; n <= kStarCount; ++n) MoveStar(star(n), n, m, frame);
  script.ScriptStep(motion);
}

}  // namespace moonform
