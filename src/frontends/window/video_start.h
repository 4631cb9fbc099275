// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <SDL.h>

#include <string>

namespace moonform::window {

// Starts SDL's video subsystem on a driver that shows its window to someone.
// With SDL_VIDEODRIVER set, that driver is used, whatever it is. Otherwise the
// drivers are tried in SDL's order, leaving out those that show nothing
// (offscreen, dummy), Wayland where no session could be running, and the
// console's graphics device (KMSDRM) unless `allow_console` is true. On
// failure `error` says what was tried, in one line.
bool StartVideo(bool allow_console, std::string* error);

// How the window puts its pictures on the screen: through SDL's renderer,
// scaled by the GPU, or scaled on the CPU straight into the window's surface.
enum class PresentPath { kGpu, kCpu };

// Which path to take: `kAuto` takes the CPU path where the renderer would be
// software anyway (SDL's software renderer, or OpenGL on Mesa's llvmpipe,
// softpipe or swrast, and wherever the machine has no GPU render device),
// the GPU path elsewhere.
enum class RendererChoice { kAuto, kGpu, kCpu };

// The choice that MOONFORM_RENDERER names: "gpu", "cpu", or unset (or empty)
// for automatic. Anything else is no choice: false.
bool ParseRendererChoice(const char* value, RendererChoice* choice);

// Whether the machine has a GPU render device a hardware driver could use.
// Without one, OpenGL can only be Mesa's software rasteriser.
bool HaveRenderDevice();

// Whether `renderer` draws in software: SDL's software renderer, or OpenGL
// on Mesa's llvmpipe, softpipe or swrast.
bool RendererIsSoftware(SDL_Renderer* renderer);

}  // namespace moonform::window
