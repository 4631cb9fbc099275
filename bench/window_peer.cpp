// SPDX-License-Identifier: GPL-2.0-or-later
// The window's peer: a plain SDL program that presents a picture of the
// window's size through the window surface (SDL's software framebuffer,
// XShm under X11) 70.086 times a second, as the show does in its menu, and
// nothing else. Its share of a core is the floor of the window's.
//   window_peer WIDTH HEIGHT
#include <SDL.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
  const int width = argc > 2 ? std::atoi(argv[1]) : 1152;
  const int height = argc > 2 ? std::atoi(argv[2]) : 864;
  // The window system's own framebuffer (XShm), as the window uses, not a
  // texture of a (software) GL renderer.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_Window* window = SDL_CreateWindow("window peer", SDL_WINDOWPOS_CENTERED,
                                        SDL_WINDOWPOS_CENTERED, width, height, 0);
  if (!window) return 1;
  // Two pictures shown in turn, so that every frame changes every pixel.
  std::vector<std::vector<std::uint32_t>> pictures(2);
  for (std::size_t p = 0; p < pictures.size(); ++p) {
    pictures[p].resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (std::size_t i = 0; i < pictures[p].size(); ++i) {
      pictures[p][i] = static_cast<std::uint32_t>(i * 2654435761u + p) | 0xFF000000u;
    }
  }
  const double period_ms = 1000.0 / 70.086;
  const std::uint64_t start = SDL_GetPerformanceCounter();
  const double ticks_per_ms = static_cast<double>(SDL_GetPerformanceFrequency()) / 1000.0;
  for (std::uint64_t frame = 0;; ++frame) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
      if (event.type == SDL_QUIT) {
        SDL_DestroyWindow(window);
        SDL_Quit();
        return 0;
      }
    }
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (!surface || SDL_LockSurface(surface) != 0) return 1;
    const auto& picture = pictures[frame % pictures.size()];
    const auto row_bytes = static_cast<std::size_t>(width) * 4;
    for (int y = 0; y < height && y < surface->h; ++y) {
      std::memcpy(static_cast<std::uint8_t*>(surface->pixels) +
                      static_cast<std::size_t>(y) * static_cast<std::size_t>(surface->pitch),
                  picture.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width),
                  row_bytes);
    }
    SDL_UnlockSurface(surface);
    SDL_UpdateWindowSurface(window);
    const double next_ms = static_cast<double>(frame + 1) * period_ms;
    const double now_ms = static_cast<double>(SDL_GetPerformanceCounter() - start) / ticks_per_ms;
    if (next_ms > now_ms) SDL_Delay(static_cast<std::uint32_t>(next_ms - now_ms));
  }
}
