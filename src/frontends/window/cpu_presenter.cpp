// SPDX-License-Identifier: GPL-2.0-or-later
#include "window/cpu_presenter.h"

#include <array>

namespace moonform::window {

// Draws a palette picture into the window's surface without a renderer, and reads the surface
// back. `Present` works out the layout for the current surface, sets the scaler up again if that
// changed, turns the palette into 256 colours and scales, either directly or by way of
// `converted_`. It returns false just when there is no surface; a failed lock drops the frame and
// still returns true.
bool CpuPresenter::Present(const std::uint8_t* source, int width, int height,
                           const platform::Palette& pal) {
  // Fetched anew for each frame, because SDL invalidates the old surface when the window is
  // resized.
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  // A video driver without a window surface: the renderer draws instead.
  if (!surface) return false;
  layout_ = ComputeScaleLayout(surface->w, surface->h, aspect_, width, height);
  if (!cpu_.configured_for(layout_, surface->w, surface->h)) {
    cpu_.Configure(layout_, surface->w, surface->h);
  }
  const std::array<scaler::Argb, 256> colours = scaler::ArgbPalette(pal);
  const Uint32 format = surface->format->format;
  // Both formats are 32-bit with red, green and blue in the same places; RGB888 merely ignores the
  // top byte, so the scaler's pixels need no conversion.
  if (format == SDL_PIXELFORMAT_ARGB8888 || format == SDL_PIXELFORMAT_RGB888) {
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return true;
    cpu_.Present(source, colours, surface->pixels, static_cast<std::size_t>(surface->pitch));
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  } else {
    // A surface of another layout: drawn aside, then converted.
    converted_.resize(static_cast<std::size_t>(surface->w) * static_cast<std::size_t>(surface->h));
    // The pitch is in bytes: four a pixel, with no padding between rows.
    cpu_.Present(source, colours, converted_.data(), static_cast<std::size_t>(surface->w) * 4);
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return true;
    SDL_ConvertPixels(surface->w, surface->h, SDL_PIXELFORMAT_ARGB8888, converted_.data(),
                      surface->w * 4, format, surface->pixels, surface->pitch);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  }
  // The window shows nothing new until this call, which must follow the unlock.
  SDL_UpdateWindowSurface(window_);
  return true;
}

std::vector<std::uint32_t> CpuPresenter::ReadBack(int* width, int* height) {
  std::vector<std::uint32_t> pixels;
  *width = *height = 0;
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  // Without a surface the caller gets 0 x 0 and no pixels.
  if (!surface) return pixels;
  *width = surface->w;
  *height = surface->h;
  pixels.resize(static_cast<std::size_t>(*width) * static_cast<std::size_t>(*height));
  SDL_ConvertPixels(*width, *height, surface->format->format, surface->pixels, surface->pitch,
                    SDL_PIXELFORMAT_ARGB8888, pixels.data(), *width * 4);
  // Clears the top byte, leaving 0xRRGGBB: 0xFF102030 becomes 0x102030.
  for (auto& p : pixels) p &= 0xFFFFFF;
  return pixels;
}

}  // namespace moonform::window
