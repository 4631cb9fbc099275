#include "web/rgba_picture.h"

#include <array>

namespace moonform::frontends {

void FrameToRgba(const platform::FrameBuffer& frame, const platform::Palette& palette,
                 std::uint8_t* rgba) {
  // The palette changes from frame to frame (the fade), so the lookup is made
  // afresh each time; 256 entries cost nothing beside 64,000 pixels.
  std::array<std::array<std::uint8_t, 4>, 256> lookup;
  for (std::size_t i = 0; i < lookup.size(); ++i) {
    lookup[i] = {platform::Expand6To8(palette[i].r), platform::Expand6To8(palette[i].g),
                 platform::Expand6To8(palette[i].b), 255};
  }
  for (std::size_t p = 0; p < platform::kVisibleBytes; ++p) {
    const auto& c = lookup[frame[p]];
    rgba[4 * p + 0] = c[0];
    rgba[4 * p + 1] = c[1];
    rgba[4 * p + 2] = c[2];
    rgba[4 * p + 3] = c[3];
  }
}

}  // namespace moonform::frontends
