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

bool OnScreen(std::int16_t x, std::int16_t y) {
  return x >= 0 && x <= 319 && y >= 0 && y <= 199;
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
  if (OnScreen(s.ScreenX, s.ScreenY)) PlotStar(s.ScreenX, s.ScreenY, 0);

  s.Z = static_cast<std::int16_t>(s.Z - motion.ZoomStep);
  if (motion.RotateY) {
    const std::int16_t x = s.X;
    const std::int16_t z = s.Z;
    s.X = Turn(x, motion.CosY, z, motion.SinY);
    s.Z = Turn(z, motion.CosY, x, static_cast<std::int16_t>(-motion.SinY));
  }
  if (motion.RotateX) {
    const std::int16_t y = s.Y;
    const std::int16_t z = s.Z;
    s.Y = Turn(y, motion.CosX, z, motion.SinX);
    s.Z = Turn(z, motion.CosX, y, static_cast<std::int16_t>(-motion.SinX));
  }
  if (motion.RotateZ) {
    const std::int16_t x = s.X;
    const std::int16_t y = s.Y;
    s.X = Turn(x, motion.CosZ, y, motion.SinZ);
    s.Y = Turn(y, motion.CosZ, x, static_cast<std::int16_t>(-motion.SinZ));
  }
  if (s.Z < 256 || s.Z > 15756) RespawnStar(n);

  s.X = Fold(s.X);
  s.Y = Fold(s.Y);

  const std::int16_t d = static_cast<std::int16_t>(s.Z / 256);
  s.ScreenX = static_cast<std::int16_t>(s.X / d + 160);
  s.ScreenY = static_cast<std::int16_t>(s.Y / d + 100);
  if (OnScreen(s.ScreenX, s.ScreenY)) {
    PlotStar(s.ScreenX, s.ScreenY, static_cast<std::uint8_t>(31 - s.Z / 1024));
  }
}

void Starfield::StarFrame() {
  for (int n = 1; n <= kStarCount; ++n) MoveStar(Stars[n - 1], n);
  script.ScriptStep(motion);
}

}  // namespace moonform
