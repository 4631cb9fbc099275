// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/display.h"

namespace moonform::window {

// The size of the 4:3 copy of a screenshot: each pixel a 5 x 6 block.
inline constexpr int kScreenshotWidth = 1600;
inline constexpr int kScreenshotHeight = 1200;

// The visible screen as RGB (3 bytes a pixel) at 1600 x 1200, each pixel
// enlarged to 5 x 6 through the palette: the picture as a VGA monitor shows it.
std::vector<std::uint8_t> RenderScreenshot4x3(const platform::FrameBuffer& frame,
                                              const platform::Palette& palette);

// Saves the screen in `dir` as moonform-NNNN.png, the 320 x 200 indexed
// picture with its whole palette, and moonform-NNNN-4x3.png, the 1600 x 1200
// copy in RGB. NNNN counts from 0001 and is the first number for which neither name
// is taken. Both pictures are written whole aside first (`AtomicFile`); each
// then takes its name with a rename that fails if the name is taken
// (RENAME_NOREPLACE, or a hard link where the file system lacks it), so no
// file is ever overwritten, not even by another run saving at the same
// moment, and a failure leaves neither picture nor anything partial. On
// success `saved` holds the first file's path; otherwise `error` one line
// with the reason.
bool SaveScreenshot(const std::string& dir, const platform::FrameBuffer& frame,
                    const platform::Palette& palette, std::string* saved, std::string* error);

// Saves the text screen's picture (`width` x `height` palette indices 0..15)
// in `dir` as moonform-NNNN.png, an RGB PNG of those indices' colours in
// `palette`, by the same naming rule as `SaveScreenshot` (a number is free
// only where neither of its names stands).
bool SaveTextScreenshot(const std::string& dir, const std::vector<std::uint8_t>& picture, int width,
                        int height, const platform::Palette& palette, std::string* saved,
                        std::string* error);

}  // namespace moonform::window
