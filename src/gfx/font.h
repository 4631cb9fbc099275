// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "form/form.h"
#include "gfx/vga.h"
#include "platform/show_observer.h"

namespace moonform {

// One stroke of a glyph, relative to the glyph's origin: a single pixel at
// (a, b), or a line from (a, b) to (c, d) plotted by `Vga::Line`, both ends
// included.
struct Stroke {
  bool line;
  std::int8_t a, b, c, d;
};

// A pixel stroke at (a, b).
constexpr Stroke P(int a, int b) {
  return {false, static_cast<std::int8_t>(a), static_cast<std::int8_t>(b), 0, 0};
}
// A line stroke from (a, b) to (c, d).
constexpr Stroke L(int a, int b, int c, int d) {
  return {true, static_cast<std::int8_t>(a), static_cast<std::int8_t>(b),
          static_cast<std::int8_t>(c), static_cast<std::int8_t>(d)};
}

// A glyph: the character it stands for and its strokes in drawing order.
struct Glyph {
  static constexpr int kMaxStrokes = 13;

  constexpr Glyph(char character, std::initializer_list<Stroke> list)
      : ch(static_cast<std::uint8_t>(character)), count(static_cast<std::uint8_t>(list.size())) {
    // A glyph with more strokes than fit does not compile as a constant.
    if (list.size() > kMaxStrokes) throw "too many strokes for one glyph";
    std::size_t i = 0;
    for (const Stroke& s : list) strokes[i++] = s;
  }

  std::uint8_t ch;
  std::uint8_t count;
  std::array<Stroke, kMaxStrokes> strokes{};
};

// The thin, right-leaning capitals: A..Z, 1..9, 0 and / ( ) ? ! . , (43).
// They span x -1..9 and y 0..7 around their origin.
extern const std::array<Glyph, 43> CapitalSet;
// The upright, blocky small set: a b c d e f g h i k l m n o p r s t u v w x
// y, 3 and ? (25). They span x 0..7 and y 0..7 around their origin.
extern const std::array<Glyph, 25> SmallSet;

// The glyphs a form's own texts add, drawn in each set's style: the small
// set's missing letters, its digits and signs, and a few more signs in the
// capital set. Drawn only with `GlyphSets::kExtended`.
extern const std::array<Glyph, 23> ExtraSmallSet;
extern const std::array<Glyph, 7> ExtraCapitalSet;

// The glyph `Font::DrawSmall` draws for `ch` with `sets`, or none. With the
// extended sets the capitals A..Z draw the small set's letters.
const Glyph* SmallGlyph(std::uint8_t ch, GlyphSets sets);
// The glyph `Font::DrawCapital` draws for `ch` with `sets`, or none.
const Glyph* CapitalGlyph(std::uint8_t ch, GlyphSets sets);

// The columns a glyph's strokes reach, relative to its origin.
struct GlyphInk {
  int left;
  int right;
};
GlyphInk InkOf(const Glyph& glyph);

// The show's own hand-drawn pixel font: a thin, right-leaning capital set for
// the typed answers and an upright, blocky small set for the prompts and the
// menu. Every glyph is a fixed list of pixels and lines drawn through the
// screen primitives, relative to an origin the caller gives; nothing is
// erased first, nothing is clipped and no pen moves.
class Font {
 public:
  // `sets` is the form's choice (`Form::glyphs`).
  Font(Vga& vga, GlyphSets sets) : vga_(vga), sets_(sets) {}

  // Draws the capital-set glyph of `ch` (A..Z, 1..9, 0, / ( ) ? ! . ,) with
  // its origin at (x, y); a..z draw the capitals. Other characters draw
  // nothing.
  void DrawCapital(std::uint8_t ch, std::int16_t x, std::int16_t y, std::uint8_t colour) const;

  // Draws the small-set glyph of `ch` (a b c d e f g h i k l m n o p r s t u v
  // w x y 3 ?) with its origin at (x, y). Other characters draw nothing.
  void DrawSmall(std::uint8_t ch, std::int16_t x, std::int16_t y, std::uint8_t colour) const;

  // Widens `text`'s box to take in the pixels `DrawSmall` would draw for `ch`
  // at (x, y); a character without a glyph adds nothing. A box with no width
  // yet is set to the glyph's.
  void CoverSmall(std::uint8_t ch, std::int16_t x, std::int16_t y, platform::ShownText& text) const;

 private:
  // Runs the strokes of `glyph` with its origin at (x, y).
  void Draw(const Glyph& glyph, std::int16_t x, std::int16_t y, std::uint8_t colour) const;

  Vga& vga_;
  GlyphSets sets_;
};

}  // namespace moonform
