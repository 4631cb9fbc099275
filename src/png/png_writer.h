#pragma once

#include <cstdint>
#include <string>

#include "platform/display.h"

namespace moonform::frontends {

// Writes the visible 320 x 200 screen as an 8-bit indexed PNG whose PLTE holds
// all 256 palette entries, each 6-bit component c stored as (c << 2) | (c >> 4).
// Returns false with a one-line reason in `error` when the file can't be
// written.
bool WriteScreenPng(const std::string& path, const platform::FrameBuffer& frame,
                    const platform::Palette& palette, std::string* error);

// Writes an RGB picture (3 bytes a pixel, row by row) as a PNG.
bool WriteRgbPng(const std::string& path, const std::uint8_t* rgb, int width, int height,
                 std::string* error);

}  // namespace moonform::frontends
