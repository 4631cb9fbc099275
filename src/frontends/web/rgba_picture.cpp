// SPDX-License-Identifier: GPL-2.0-or-later
#include "web/rgba_picture.h"

#include <array>

namespace moonform::web {

void FrameToRgba(const platform::FrameBuffer& frame, const platform::Palette& palette,
                 std::uint8_t* rgba) {
  PictureToRgba(frame.data(), platform::kVisibleBytes, palette, rgba);
}

void PictureToRgba(const std::uint8_t* indices, std::size_t count, const platform::Palette& palette,
                   std::uint8_t* rgba) {
  // The palette changes from frame to frame (the fade), so the lookup is made
  // afresh each time; 256 entries cost nothing beside 64,000 pixels.
  const std::array<pc::Rgb8, 256> lookup = platform::PaletteColours(palette);
  for (std::size_t p = 0; p < count; ++p) {
    const pc::Rgb8& c = lookup[indices[p]];
    rgba[4 * p + 0] = c.r;
    rgba[4 * p + 1] = c.g;
    rgba[4 * p + 2] = c.b;
    rgba[4 * p + 3] = 255;
  }
}

}  // namespace moonform::web
