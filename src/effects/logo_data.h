// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <array>
#include <cstdint>

namespace moonform {

inline constexpr int kLogoWidth = 144;
inline constexpr int kLogoHeight = 47;

// The group's emblem, row by row, one palette index a pixel; 0 is background.
// Built from assets/logo.pgm.
extern const std::array<std::uint8_t, kLogoWidth * kLogoHeight> kLogoPixels;

}  // namespace moonform
