// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <span>
#include <vector>

// The program's icon, composed from the logo artwork: one picture for the
// desktop's icon files (made at build time) and for the window's own icon (made
// at start-up), so the menu, the taskbar and the window show the same thing.
namespace moonform::icon {

// The logo as the show keeps it: palette indices row by row, 0 the
// background, entry i of the show's gray ramp the 6-bit gray level i / 4.
struct Artwork {
  int width = 0;
  int height = 0;
  std::span<const std::uint8_t> pixels;
};

// Sizes Compose takes.
inline constexpr int kMinSize = 16;
inline constexpr int kMaxSize = 4096;

// The `size` x `size` icon as straight (not premultiplied) 8-bit RGBA, row by
// row: a night-black rounded square with a few stars, and the logo across it
// at the show's gray levels, centred, resampled by area (each icon pixel the
// mean of the artwork it covers), its background letting the stars show
// through as in the show. Empty for an empty artwork or a size outside
// kMinSize..kMaxSize.
std::vector<std::uint8_t> Compose(const Artwork& logo, int size);

}  // namespace moonform::icon
