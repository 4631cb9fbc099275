// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <array>
#include <cstdint>

namespace moonform::textmode {

// One character of the VGA's 8 x 16 text font: sixteen rows, top row first;
// in each row bit 7 is the leftmost of the eight pixels.
using Glyph = std::array<std::uint8_t, 16>;

// The glyph of every code-page-437 byte, in byte order. Made by the build
// from the console font under assets/fonts/ (tools/psf_to_table), through the
// font's Unicode table; byte 0 draws as a blank, as on a PC.
extern const std::array<Glyph, 256> kTextFont;

}  // namespace moonform::textmode
