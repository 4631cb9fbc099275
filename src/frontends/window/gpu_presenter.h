// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <SDL.h>

#include "cli/command_line.h"
#include "window/presenter.h"

namespace moonform::window {

// The picture scaled by the GPU: the palette applied into a streaming texture
// of the source's size, nearest-neighbour to whole multiples into a target
// texture, then linear to the window's rectangle (one step when the
// multiples fit exactly).
class GpuPresenter final : public Presenter {
 public:
  GpuPresenter(SDL_Renderer* renderer, cli::Aspect aspect) : renderer_(renderer), aspect_(aspect) {}
  ~GpuPresenter() override;
  GpuPresenter(const GpuPresenter&) = delete;
  GpuPresenter& operator=(const GpuPresenter&) = delete;

  bool Present(const std::uint8_t* source, int width, int height,
               const platform::Palette& palette) override;
  std::vector<std::uint32_t> ReadBack(int* width, int* height) override;
  void DeviceReset() override;

 private:
  bool EnsureScreen(int width, int height);
  bool EnsureTarget(const ScaleLayout& layout);

  SDL_Renderer* renderer_;
  cli::Aspect aspect_;
  SDL_Texture* screen_ = nullptr;  // the source's size, streaming, the palette applied
  int screen_width_ = 0;
  int screen_height_ = 0;
  SDL_Texture* target_ = nullptr;  // the prescaled picture
  int target_width_ = 0;
  int target_height_ = 0;
};

}  // namespace moonform::window
