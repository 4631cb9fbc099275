// SPDX-License-Identifier: GPL-2.0-or-later
#include "window/gpu_presenter.h"

#include <array>

#include "scaler/cpu_scaler.h"

namespace moonform::window {
namespace {

// Scales the picture with an SDL renderer through up to two cached textures, which this helper
// frees and nulls. `Present` fills `screen_` with palette colours, then copies it to the window
// directly or by way of `target_`. The two `Ensure` methods recreate a texture when its size
// changes or `DeviceReset` has dropped it. The renderer must outlive the presenter, since
// destroying it frees its textures too.
void DestroyTexture(SDL_Texture*& texture) {
  if (texture) SDL_DestroyTexture(texture);
  texture = nullptr;
}

}  // namespace

bool GpuPresenter::EnsureScreen(int width, int height) {
  if (screen_ && width == screen_width_ && height == screen_height_) return true;
  DestroyTexture(screen_);
  screen_width_ = screen_height_ = 0;
  screen_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                              width, height);
  if (!screen_) return false;
  // Nearest-neighbour keeps pixel edges sharp when this texture is enlarged.
  SDL_SetTextureScaleMode(screen_, SDL_ScaleModeNearest);
  screen_width_ = width;
  screen_height_ = height;
  return true;
}

// The target holds the source at whole multiples: 320 x 200 with prescales 3 and 2 needs 960 x
// 400. On false, `Present` falls back to a single direct copy.
bool GpuPresenter::EnsureTarget(const ScaleLayout& layout) {
  const int width = layout.source_width * layout.prescale_x;
  const int height = layout.source_height * layout.prescale_y;
  if (target_ && width == target_width_ && height == target_height_) return true;
  DestroyTexture(target_);
  target_width_ = target_height_ = 0;
  if (!SDL_RenderTargetSupported(renderer_)) return false;
  target_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, width,
                              height);
  if (!target_) return false;
  // The mode counts when the target is read, so it smooths the last step to the window and not the
  // enlargement into the target.
  SDL_SetTextureScaleMode(target_, SDL_ScaleModeLinear);
  target_width_ = width;
  target_height_ = height;
  return true;
}

bool GpuPresenter::Present(const std::uint8_t* source, int source_width, int source_height,
                           const platform::Palette& pal) {
  // A missing texture costs this frame but still reports true; the next call tries again.
  if (!EnsureScreen(source_width, source_height)) return true;

  // The palette as the DAC shows it, then every visible byte through it.
  const std::array<scaler::Argb, 256> colours = scaler::ArgbPalette(pal);
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(screen_, nullptr, &pixels, &pitch) != 0) return true;
  for (int y = 0; y < source_height; ++y) {
    // `pitch` is in bytes and may exceed four times the width, so each row's start is computed
    // from it. The source has no such padding, and its pointer just runs on.
    auto* row = reinterpret_cast<Uint32*>(static_cast<std::uint8_t*>(pixels) + y * pitch);
    for (int x = 0; x < source_width; ++x) row[x] = colours[*source++];
  }
  SDL_UnlockTexture(screen_);

  int width = 0;
  int height = 0;
  SDL_GetRendererOutputSize(renderer_, &width, &height);
  layout_ = ComputeScaleLayout(width, height, aspect_, source_width, source_height);
  const SDL_Rect out{layout_.x, layout_.y, layout_.width, layout_.height};

  // An empty layout goes to the other branch, which then just clears the window to black.
  if (layout_.width > 0 && !layout_.exact() && EnsureTarget(layout_)) {
    // Nearest-neighbour to whole multiples, then linear to the rectangle.
    SDL_SetRenderTarget(renderer_, target_);
    SDL_RenderCopy(renderer_, screen_, nullptr, nullptr);
    // Drawing must return to the window before the clear, or the clear would wipe the picture just
    // put in the target.
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    // Black fills the borders that `out` leaves uncovered.
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, target_, nullptr, &out);
  } else {
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    if (layout_.width > 0) SDL_RenderCopy(renderer_, screen_, nullptr, &out);
  }
  SDL_RenderPresent(renderer_);
  return true;
}

std::vector<std::uint32_t> GpuPresenter::ReadBack(int* width, int* height) {
  std::vector<std::uint32_t> pixels;
  SDL_GetRendererOutputSize(renderer_, width, height);
  pixels.resize(static_cast<std::size_t>(*width) * static_cast<std::size_t>(*height));
  SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), *width * 4);
  // Drops alpha, so the pixels have the same 0xRRGGBB form as `CpuPresenter::ReadBack` gives.
  for (auto& p : pixels) p &= 0xFFFFFF;
  return pixels;
}

GpuPresenter::~GpuPresenter() {
  DeviceReset();
}

// Forgets both textures and their sizes, so the next `Present` builds them afresh. Calling it
// twice does no harm, as the pointers are null by then.
void GpuPresenter::DeviceReset() {
  DestroyTexture(target_);
  DestroyTexture(screen_);
  target_width_ = target_height_ = 0;
  screen_width_ = screen_height_ = 0;
}

}  // namespace moonform::window
