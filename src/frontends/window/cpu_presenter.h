// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <SDL.h>

#include <vector>

#include "cli/command_line.h"
#include "scaler/cpu_scaler.h"
#include "window/presenter.h"

namespace moonform::window {

// The picture scaled on the CPU (`scaler::CpuScaler`) straight into the
// window's surface, or drawn aside and converted for a surface of another
// pixel layout.
class CpuPresenter final : public Presenter {
 public:
  CpuPresenter(SDL_Window* window, cli::Aspect aspect) : window_(window), aspect_(aspect) {}

  bool Present(const std::uint8_t* source, int width, int height,
               const platform::Palette& palette) override;
  std::vector<std::uint32_t> ReadBack(int* width, int* height) override;

 private:
  SDL_Window* window_;
  cli::Aspect aspect_;
  scaler::CpuScaler cpu_;
  std::vector<std::uint32_t> converted_;  // for a window surface of another format
};

}  // namespace moonform::window
