// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <vector>

#include "platform/display.h"
#include "window/scale_layout.h"

namespace moonform::window {

// How the window puts a picture of palette indices on the screen: scaled by
// the GPU through SDL's renderer (`GpuPresenter`) or on the CPU straight into
// the window's surface (`CpuPresenter`), at the picture's shape, centred, the
// rest black. The window owns the presenter and the SDL objects it draws
// with, which outlive it.
class Presenter {
 public:
  virtual ~Presenter() = default;

  // Shows `source` (width x height palette indices) through `palette`.
  // False when this way can't draw in this window at all (a video driver
  // without a window surface): the window takes the other way then.
  virtual bool Present(const std::uint8_t* source, int width, int height,
                       const platform::Palette& palette) = 0;
  // The picture last shown, as 0xRRGGBB per pixel, with its size.
  virtual std::vector<std::uint32_t> ReadBack(int* width, int* height) = 0;
  // The render device was reset: whatever lived on it is gone.
  virtual void DeviceReset() {}

  // The layout of the last `Present`.
  const ScaleLayout& layout() const { return layout_; }

 protected:
  ScaleLayout layout_;
};

}  // namespace moonform::window
