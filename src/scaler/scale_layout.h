// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "platform/display.h"

namespace moonform::scaler {

// Where and how a picture of `source_width` x `source_height` pixels (the
// 320 x 200 graphics screen, or the 640 x 400 text screen) is shown in an
// output (a window's drawable) of a given size.
struct ScaleLayout {
  // The picture's rectangle in the output, in pixels; the rest is black.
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
  int source_width = platform::kScreenWidth;
  int source_height = platform::kScreenHeight;

  // True when the enlarged picture is exactly the rectangle, so that no
  // linear step is needed.
  bool exact() const {
    return width == source_width * prescale_x && height == source_height * prescale_y;
  }

  friend bool operator==(const ScaleLayout&, const ScaleLayout&) = default;
};

// The largest size of shape `shape_width` : `shape_height` within `width` x
// `height`, each side rounded to the nearest pixel; 0 x 0 for an empty area.
void FitShape(int width, int height, int shape_width, int shape_height, int* out_width,
              int* out_height);

// The largest rectangle of shape `shape_width` : `shape_height` (4 : 3 for a
// VGA monitor's picture, `platform::kMonitorShapeWidth` : `...Height`, the source's own for square
// pixels) that fits into an output of `width` x `height` pixels, centred (letterboxed only to keep
// the shape), and its whole prescale factors for a source of
// `source_width` x `source_height`. An empty output gives an empty rectangle.
ScaleLayout ComputeScaleLayout(int width, int height, int shape_width, int shape_height,
                               int source_width, int source_height);

}  // namespace moonform::scaler
