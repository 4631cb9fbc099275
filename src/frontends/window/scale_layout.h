#pragma once

#include "cli/command_line.h"

namespace moonform::frontends {

// Where and how the 320 x 200 picture is shown in a drawable of a given size.
struct ScaleLayout {
  // The picture's rectangle in the drawable, in pixels; the rest is black.
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  // The picture is first enlarged by these whole factors, each pixel to a
  // block of prescale_x by prescale_y, and that picture is then scaled
  // linearly to the rectangle. The factors are the smallest that reach the
  // rectangle's size, so the linear step only ever shrinks (by less than one
  // block): the pixels stay sharp and blend only along their edges.
  int prescale_x = 1;
  int prescale_y = 1;

  // True when the enlarged picture is exactly the rectangle, so that no
  // linear step is needed.
  bool exact() const { return width == 320 * prescale_x && height == 200 * prescale_y; }

  friend bool operator==(const ScaleLayout&, const ScaleLayout&) = default;
};

// The picture's shape on screen: 4:3 as on a VGA monitor, where each pixel is
// 1.2 times as tall as wide, or 8:5 with square pixels.
inline constexpr int kVgaAspectWidth = 4;
inline constexpr int kVgaAspectHeight = 3;

// The largest rectangle of the picture's shape that fits into a drawable of
// `width` x `height` pixels, centred (letterboxed only to keep the shape),
// and its whole prescale factors. An empty drawable gives an empty rectangle.
ScaleLayout ComputeScaleLayout(int width, int height, Aspect aspect);

// The largest size of the picture's shape within `width` x `height`, for
// choosing a window size.
void FitAspect(int width, int height, Aspect aspect, int* out_width, int* out_height);

}  // namespace moonform::frontends
