// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "cli/command_line.h"
#include "scaler/scale_layout.h"

namespace moonform::window {

using scaler::ScaleLayout;

// The picture's shape on screen: 4:3 as on a VGA monitor, where each pixel is
// 1.2 times as tall as wide, or the source's own (8:5) with square pixels.
inline constexpr int kVgaAspectWidth = 4;
inline constexpr int kVgaAspectHeight = 3;

// The largest rectangle of the picture's shape that fits into a drawable of
// `width` x `height` pixels, centred, and its whole prescale factors for a
// source of `source_width` x `source_height` (the graphics screen unless
// told). An empty drawable gives an empty rectangle.
ScaleLayout ComputeScaleLayout(int width, int height, cli::Aspect aspect, int source_width = 320,
                               int source_height = 200);

// The largest size of the picture's shape within `width` x `height`, for
// choosing a window size.
void FitAspect(int width, int height, cli::Aspect aspect, int* out_width, int* out_height);

}  // namespace moonform::window
