// SPDX-License-Identifier: GPL-2.0-or-later
#include "web/rgba_picture.h"

#include <array>
#include <cstring>

namespace moonform::web {

void FrameToRgba(const platform::FrameBuffer& frame, const platform::Palette& palette,
                 std::uint8_t* rgba) {
  PictureToRgba(frame.data(), platform::kVisibleBytes, palette, rgba);
}

void PictureToRgba(const std::uint8_t* indices, std::size_t count, const platform::Palette& palette,
                   std::uint8_t* rgba) {
  // The palette changes from frame to frame (the fade), so the lookup is made
  // afresh each time; 256 entries cost nothing beside 64,000 pixels. Each
  // entry is its pixel's four bytes, copied whole.
  const std::array<pc::Rgb8, 256> colours = platform::PaletteColours(palette);
  std::array<std::array<std::uint8_t, 4>, 256> lookup{};
  for (std::size_t i = 0; i < lookup.size(); ++i) {
    lookup[i] = {colours[i].r, colours[i].g, colours[i].b, 255};
  }
  for (std::size_t p = 0; p < count; ++p) {
    std::memcpy(rgba + 4 * p, lookup[indices[p]].data(), 4);
  }
}

}  // namespace moonform::web
