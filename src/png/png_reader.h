// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace moonform::png {

// A picture as 8-bit red, green, blue and alpha, row by row.
struct RgbaPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

// The largest picture `DecodePng` takes, in either direction.
inline constexpr int kMaxPictureSide = 4096;

// Decodes a PNG of any colour type and bit depth (libpng's simplified API:
// palettes and gray expanded, 16 bits cut to 8, transparency as alpha).
// None, with the reason in `reason`, for bytes that aren't a whole PNG or a
// picture wider or higher than `kMaxPictureSide`.
std::optional<RgbaPicture> DecodePng(std::span<const std::uint8_t> bytes, std::string* reason);

// A gray picture with alpha (2 bytes a pixel, row by row) as the bytes of a
// PNG. Empty, with the reason in `reason`, when encoding fails.
std::vector<std::uint8_t> EncodeGrayAlphaPng(const std::uint8_t* gray_alpha, int width, int height,
                                             std::string* reason);

}  // namespace moonform::png
