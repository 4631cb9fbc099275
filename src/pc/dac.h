// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>

// The VGA's DAC, which turns a palette entry into the colour on the screen:
// each of red, green and blue has 6 bits, 0..63.
namespace moonform::pc {

// The 8-bit value a 6-bit DAC component shows as: the top bits are repeated
// into the bottom, so 0 stays 0 and 63 becomes 255.
constexpr std::uint8_t Expand6To8(std::uint8_t c) {
  return static_cast<std::uint8_t>((c << 2) | (c >> 4));
}

// A colour as today's screens take it, 8 bits a component.
struct Rgb8 {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;

  // As one 32-bit pixel 0xAARRGGBB, opaque.
  constexpr std::uint32_t Argb() const {
    return 0xFF000000u | std::uint32_t{r} << 16 | std::uint32_t{g} << 8 | b;
  }
  friend bool operator==(const Rgb8&, const Rgb8&) = default;
};

// The show's gray ramp: palette entries 32..255 (the logo, the menu, the
// prompts and the answers) hold the 6-bit gray level entry / 4.
inline constexpr int kGrayRampFirst = 32;
constexpr std::uint8_t GrayRampLevel(int entry) {
  return static_cast<std::uint8_t>(entry / 4);
}

// The colour a DAC entry of 6-bit components shows.
constexpr Rgb8 DacColour(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return {Expand6To8(r), Expand6To8(g), Expand6To8(b)};
}

}  // namespace moonform::pc
