// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "cli/command_line.h"
#include "platform/display.h"
#include "scaler/scale_layout.h"

namespace moonform::window {

using scaler::ScaleLayout;

// The picture's shape on screen is 4:3 as on a VGA monitor
// (`platform::kMonitorShapeWidth` : `platform::kMonitorShapeHeight`), or the
// source's own (8:5) with square pixels.
//
// The largest rectangle of the picture's shape that fits into a drawable of
// `width` x `height` pixels, centred, and its whole prescale factors for a
// source of `source_width` x `source_height` (the graphics screen unless
// told). An empty drawable gives an empty rectangle.
ScaleLayout ComputeScaleLayout(int width, int height, cli::Aspect aspect,
                               int source_width = platform::kScreenWidth,
                               int source_height = platform::kScreenHeight);

// The largest size of the picture's shape within `width` x `height`, for
// choosing a window size.
void FitAspect(int width, int height, cli::Aspect aspect, int* out_width, int* out_height);

}  // namespace moonform::window
