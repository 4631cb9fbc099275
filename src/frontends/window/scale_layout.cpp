// SPDX-License-Identifier: GPL-2.0-or-later
#include "window/scale_layout.h"

namespace moonform::window {

// Only picks the shape to keep and leaves the arithmetic to the scaler. No source size comes in
// here, so with square pixels the shape is the graphics screen's, 320 x 200.
void FitAspect(int width, int height, cli::Aspect aspect, int* out_width, int* out_height) {
  if (aspect == cli::Aspect::kVga) {
    scaler::FitShape(width, height, platform::kMonitorShapeWidth, platform::kMonitorShapeHeight,
                     out_width, out_height);
  } else {
    scaler::FitShape(width, height, platform::kScreenWidth, platform::kScreenHeight, out_width,
                     out_height);
  }
}

ScaleLayout ComputeScaleLayout(int width, int height, cli::Aspect aspect, int source_width,
                               int source_height) {
  if (aspect == cli::Aspect::kVga) {
    return scaler::ComputeScaleLayout(width, height, platform::kMonitorShapeWidth,
                                      platform::kMonitorShapeHeight, source_width, source_height);
  }
  // The source's size goes in twice, first as the shape to keep, then as the size to scale from,
  // so a source that isn't 8:5 keeps its own ratio.
  return scaler::ComputeScaleLayout(width, height, source_width, source_height, source_width,
                                    source_height);
}

}  // namespace moonform::window
