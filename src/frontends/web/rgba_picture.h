// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/display.h"

namespace moonform::web {

// Bytes of the visible screen as the canvas takes it: 320 x 200 pixels of
// red, green, blue and alpha, row by row.
inline constexpr std::size_t kRgbaPictureBytes = platform::kVisibleBytes * 4;

// Converts the 64,000 visible bytes of `frame` through `palette` into `rgba`
// (kRgbaPictureBytes): each 6-bit component c becomes (c << 2) | (c >> 4),
// as in every front-end's pictures, and alpha is 255.
void FrameToRgba(const platform::FrameBuffer& frame, const platform::Palette& palette,
                 std::uint8_t* rgba);

// The same for any picture of `count` palette indices (the 640 x 400 text
// screen): `rgba` takes 4 x `count` bytes.
void PictureToRgba(const std::uint8_t* indices, std::size_t count, const platform::Palette& palette,
                   std::uint8_t* rgba);

}  // namespace moonform::web
