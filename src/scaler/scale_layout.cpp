// SPDX-License-Identifier: GPL-2.0-or-later
#include "scaler/scale_layout.h"

#include <algorithm>
#include <cstdint>

namespace moonform::scaler {

void FitShape(int width, int height, int shape_width, int shape_height, int* out_width,
              int* out_height) {
  // 64-bit, so the products below are not worked out in int.
  const std::int64_t aw = shape_width;
  const std::int64_t ah = shape_height;
  if (width <= 0 || height <= 0 || aw <= 0 || ah <= 0) {
    *out_width = *out_height = 0;
    return;
  }
  // Compares the two ratios by cross-multiplying, without division. For 1920 x 1080 at 4 : 3, 5760
  // >= 4320 keeps the height and gives a width of 8643 / 6 = 1440.
  if (width * ah >= height * aw) {
    // Wider than the picture: the height is full, bars left and right.
    *out_height = height;
    *out_width = static_cast<int>((height * aw * 2 + ah) / (ah * 2));  // rounded
  } else {
    *out_width = width;
    *out_height = static_cast<int>((width * ah * 2 + aw) / (aw * 2));
  }
  *out_width = std::min(*out_width, width);
  *out_height = std::min(*out_height, height);
}

ScaleLayout ComputeScaleLayout(int width, int height, int shape_width, int shape_height,
                               int source_width, int source_height) {
  ScaleLayout layout;
  layout.source_width = source_width;
  layout.source_height = source_height;
  FitShape(width, height, shape_width, shape_height, &layout.width, &layout.height);
  // Rounding can bring one side to 0: shape 1 : 3 in 10 x 1 gives width 5 / 6 = 0. Both sides are
  // then cleared.
  if (layout.width == 0 || layout.height == 0) {
    layout.width = layout.height = 0;
    return layout;
  }
  // An odd leftover pixel goes to the right or bottom bar.
  layout.x = (std::max(width, 0) - layout.width) / 2;
  layout.y = (std::max(height, 0) - layout.height) / 2;
  // Division rounded up: 1440 columns from 320 give 1759 / 320 = 5.
  layout.prescale_x = std::max(1, (layout.width + source_width - 1) / source_width);
  layout.prescale_y = std::max(1, (layout.height + source_height - 1) / source_height);
  return layout;
}

}  // namespace moonform::scaler
