// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>

namespace moonform {

// The glyph cursor shared by the prompt writer and the answer field; each sets
// it afresh. `PenColour` is the prompt writer's alone.
struct Pen {
  std::int16_t PenX = 0;
  std::int16_t PenY = 0;
  std::int16_t PenColour = 0;
};

}  // namespace moonform
