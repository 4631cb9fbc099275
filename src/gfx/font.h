#pragma once

#include <cstdint>

#include "gfx/vga.h"

namespace moonform {

// The show's own hand-drawn pixel font: a thin, right-leaning capital set for
// the typed answers and an upright, blocky small set for the prompts and the
// menu. Every glyph is a fixed list of pixels and lines drawn through the
// screen primitives, relative to an origin the caller gives; nothing is
// erased first and no pen moves.
class Font {
 public:
  explicit Font(Vga& vga) : vga_(vga) {}

  // Draws the capital-set glyph of `ch` (A..Z, 1..9, 0, / ( ) ? ! . ,) with
  // its origin at (x, y); a..z draw the capitals. Other characters draw
  // nothing.
  void DrawCapital(std::uint8_t ch, std::int16_t x, std::int16_t y, std::uint8_t colour) const;

  // Draws the small-set glyph of `ch` (a b c d e f g h i k l m n o p r s t u v
  // w x y 3 ?) with its origin at (x, y). Other characters draw nothing.
  void DrawSmall(std::uint8_t ch, std::int16_t x, std::int16_t y, std::uint8_t colour) const;

 private:
  Vga& vga_;
};

}  // namespace moonform
