#include "window/scale_layout.h"

#include <algorithm>
#include <cstdint>

namespace moonform::frontends {

void FitAspect(int width, int height, Aspect aspect, int* out_width, int* out_height) {
  const std::int64_t aw = aspect == Aspect::kVga ? kVgaAspectWidth : 320;
  const std::int64_t ah = aspect == Aspect::kVga ? kVgaAspectHeight : 200;
  if (width <= 0 || height <= 0) {
    *out_width = *out_height = 0;
    return;
  }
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

ScaleLayout ComputeScaleLayout(int width, int height, Aspect aspect) {
  ScaleLayout layout;
  FitAspect(width, height, aspect, &layout.width, &layout.height);
  if (layout.width == 0) return layout;
  layout.x = (std::max(width, 0) - layout.width) / 2;
  layout.y = (std::max(height, 0) - layout.height) / 2;
  layout.prescale_x = std::max(1, (layout.width + 319) / 320);
  layout.prescale_y = std::max(1, (layout.height + 199) / 200);
  return layout;
}

}  // namespace moonform::frontends
