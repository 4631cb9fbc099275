// SPDX-License-Identifier: GPL-2.0-or-later
// The floor of a start: a program that links what the window and the
// terminal need at start and nothing else (SDL2, X11, libpng, libtinfo),
// touches each, prints a line and ends.
#include <SDL.h>
#include <X11/Xlib.h>
#include <png.h>
#include <term.h>

#include <cstdio>

int main() {
  SDL_version sdl;
  SDL_GetVersion(&sdl);
  // Not called, only linked: the start is the loader's work.
  volatile auto open_display = &XOpenDisplay;
  volatile auto terminfo = &setupterm;
  (void)open_display;
  (void)terminfo;
  std::printf("floor %d.%d %lu\n", sdl.major, sdl.minor,
              static_cast<unsigned long>(png_access_version_number()));
  return 0;
}
