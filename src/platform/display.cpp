// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/display.h"

namespace moonform::platform {
namespace {

// The 24 hues of one colour wheel, from blue through magenta, red, yellow,
// green and cyan back towards blue. `hi` is the strongest component, `lo` the
// weakest, and a, b, c the three steps between them.
constexpr void FillWheel(Palette& p, std::size_t first, std::uint8_t hi, std::uint8_t lo,
                         std::uint8_t a, std::uint8_t b, std::uint8_t c) {
  const std::uint8_t up[5] = {lo, a, b, c, hi};    // rising component
  const std::uint8_t down[5] = {hi, c, b, a, lo};  // falling component
  std::size_t i = first;
  for (std::size_t k = 0; k < 4; ++k) p[i++] = {up[k], lo, hi};    // blue -> magenta: red rises
  for (std::size_t k = 0; k < 4; ++k) p[i++] = {hi, lo, down[k]};  // magenta -> red: blue falls
  for (std::size_t k = 0; k < 4; ++k) p[i++] = {hi, up[k], lo};    // red -> yellow: green rises
  for (std::size_t k = 0; k < 4; ++k) p[i++] = {down[k], hi, lo};  // yellow -> green: red falls
  for (std::size_t k = 0; k < 4; ++k) p[i++] = {lo, hi, up[k]};    // green -> cyan: blue rises
  for (std::size_t k = 0; k < 4; ++k) p[i++] = {lo, down[k], hi};  // cyan -> blue: green falls
}

constexpr Palette MakeDefaultPalette() {
  Palette p{};
  // 0..15: the sixteen text colours.
  const Rgb6 text[16] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                         {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                         {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                         {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  for (std::size_t i = 0; i < 16; ++i) p[i] = text[i];
  // 16..31: the gray ramp the stars are drawn with.
  const std::uint8_t gray[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  for (std::size_t i = 0; i < 16; ++i) p[16 + i] = {gray[i], gray[i], gray[i]};
  // 32..247: three brightnesses, each at three saturations.
  FillWheel(p, 32, 63, 0, 16, 31, 47);
  FillWheel(p, 56, 63, 31, 39, 47, 55);
  FillWheel(p, 80, 63, 45, 49, 54, 58);
  FillWheel(p, 104, 28, 0, 7, 14, 21);
  FillWheel(p, 128, 28, 14, 17, 21, 24);
  FillWheel(p, 152, 28, 20, 22, 24, 26);
  FillWheel(p, 176, 16, 0, 4, 8, 12);
  FillWheel(p, 200, 16, 8, 10, 12, 14);
  FillWheel(p, 224, 16, 11, 12, 13, 15);
  // 248..255 stay black.
  return p;
}

constexpr Palette kDefaultPalette = MakeDefaultPalette();

}  // namespace

const Palette& DefaultVgaPalette() {
  return kDefaultPalette;
}

}  // namespace moonform::platform
