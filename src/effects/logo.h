// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>

#include "effects/starfield.h"
#include "form/form.h"
#include "gfx/vga.h"

namespace moonform {

// The form's emblem: a 144 x 47 bitmap (`kLogoPixels` in the built-in form),
// shown at the top of the screen from start-up on, and its exit animation,
// which drops it to the bottom of the screen and bounces it three times.
//
// The bitmap uses 0 for its background and gray entries 39..249 for the
// picture, so the stars (colours 16..31) never draw over the picture but may
// show on its black pixels until the next `DrawLogo`.
class Logo {
 public:
  // All three must outlive the logo; the show owns them. `pixels` is the
  // bitmap, the form's logo.
  Logo(Vga& vga, Starfield& starfield, const Form::Logo& pixels)
      : vga_(vga), starfield_(starfield), pixels_(pixels) {}

  // The logo's left column (it spans LogoX .. LogoX + 143) and top row. At
  // rest the logo covers columns 95..238 and rows 10..56.
  std::int16_t LogoX = 95;
  std::int16_t LogoY = 10;

  // Paints the whole 144 x 47 rectangle with its top-left pixel at
  // (LogoX, LogoY), pixel by pixel, background included: every one of the
  // 6,768 bytes is written, as colour 0 where the bitmap is background. Nothing
  // is clipped: rows past 199 fall into the frame buffer's hidden tail and then
  // wrap to the top of the screen, 64 columns further right.
  void DrawLogo();

  // The exit animation, called once by the exit sequence after it has cleared
  // rows 80..150. Starts from the rest position and runs 88 frames; each frame
  // erases the strip the previous step uncovered, draws the logo, steps it,
  // runs one `StarFrame` and waits for the retrace. Returns with the logo drawn
  // at rows 153..199 and LogoY = 156 (one step beyond the last frame drawn).
  void LogoExit();

 private:
  Vga& vga_;
  Starfield& starfield_;
  const Form::Logo& pixels_;
};

}  // namespace moonform
