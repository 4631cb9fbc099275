// SPDX-License-Identifier: GPL-2.0-or-later
#include "gfx/font.h"

#include <algorithm>

namespace moonform {

// Every glyph's strokes in the order they are drawn. Several glyphs carry a
// single pixel that closes the gap `Vga::Line` leaves just before the end of a
// diagonal (X's (1,6) and (6,6), Y's (1,6)): the glyphs are made for exactly
// the pixels that line rule plots.
// clang-format off
constinit const std::array<Glyph, 43> CapitalSet{{
    {'A', {P(1, 7), P(1, 6), P(2, 5), L(2, 4, 5, 4), P(3, 3), P(3, 2), P(4, 1), P(5, 2), P(5, 3), P(6, 5), P(6, 6)}},  // A
    {'B', {L(1, 6, 1, 4), L(2, 4, 2, 2), P(3, 4), P(4, 4), L(2, 7, 4, 7), L(5, 6, 5, 5), L(2, 1, 4, 1), L(5, 2, 5, 3)}},  // B
    {'C', {L(1, 6, 1, 4), L(2, 4, 2, 2), L(2, 7, 4, 7), L(3, 1, 4, 1), P(5, 6)}},  // C
    {'D', {L(1, 7, 1, 5), L(2, 4, 2, 1), L(2, 7, 4, 7), L(3, 1, 4, 1), P(5, 6), P(5, 2), L(6, 3, 6, 5)}},  // D
    {'E', {L(1, 7, 1, 5), L(2, 4, 2, 1), L(2, 7, 4, 7), L(3, 1, 5, 1), L(3, 4, 4, 4)}},  // E
    {'F', {L(1, 7, 1, 5), L(2, 4, 2, 1), L(3, 1, 5, 1), L(3, 4, 4, 4)}},  // F
    {'G', {L(1, 6, 1, 4), L(2, 4, 2, 2), L(2, 7, 4, 7), L(3, 1, 4, 1), L(5, 5, 5, 6), P(4, 5)}},  // G
    {'H', {L(1, 2, 1, 7), L(5, 1, 5, 6), L(2, 4, 3, 4)}},  // H
    {'I', {L(1, 7, 1, 5), L(2, 4, 2, 1)}},  // I
    {'J', {L(1, 6, 1, 5), L(2, 4, 2, 1), P(0, 7), P(-1, 6)}},  // J
    {'K', {L(1, 6, 1, 2), P(2, 4), P(3, 5), P(4, 6), P(3, 3)}},  // K
    {'L', {L(1, 7, 1, 2), L(2, 7, 5, 6)}},  // L
    {'M', {L(1, 7, 1, 2), L(6, 6, 6, 3), P(2, 3), P(3, 4), P(4, 5), P(5, 4)}},  // M
    {'N', {L(1, 7, 1, 2), L(4, 7, 6, 3), P(2, 3), P(3, 4), P(4, 5)}},  // N
    {'O', {L(1, 6, 1, 4), L(2, 4, 2, 2), L(2, 7, 4, 7), L(3, 1, 4, 1), L(5, 5, 5, 6), P(5, 2), L(6, 3, 6, 4)}},  // O
    {'P', {L(1, 7, 1, 5), L(2, 4, 2, 2), L(3, 1, 4, 1), L(5, 2, 5, 3), L(3, 4, 4, 4)}},  // P
    {'Q', {L(1, 6, 1, 5), L(2, 4, 2, 2), L(2, 7, 4, 7), L(3, 1, 4, 1), P(5, 6), P(5, 2), L(6, 3, 6, 5), L(4, 5, 6, 7)}},  // Q
    {'R', {L(2, 7, 2, 2), L(3, 1, 4, 1), L(5, 2, 5, 3), L(3, 5, 4, 4), L(3, 5, 6, 7)}},  // R
    {'S', {L(2, 1, 4, 1), P(5, 2), L(1, 2, 1, 4), L(2, 5, 4, 5), L(1, 7, 4, 7), P(5, 6)}},  // S
    {'T', {L(3, 7, 3, 5), L(2, 4, 2, 1), L(0, 2, 2, 2), P(-1, 3), L(3, 1, 5, 1)}},  // T
    {'U', {L(2, 7, 4, 7), P(1, 6), P(1, 5), P(1, 4), P(2, 3), P(2, 2), P(3, 1), L(6, 3, 5, 6)}},  // U
    {'V', {L(1, 3, 5, 7), L(5, 6, 8, 2)}},  // V
    {'W', {L(1, 2, 2, 7), L(9, 1, 7, 6), P(3, 6), P(4, 5), P(5, 6), P(6, 7)}},  // W
    {'X', {L(1, 1, 7, 7), L(1, 7, 7, 1), P(1, 6), P(6, 6)}},  // X
    {'Y', {L(1, 7, 7, 1), P(2, 3), P(1, 2), P(1, 6)}},  // Y
    {'Z', {L(1, 7, 5, 2), L(1, 1, 4, 2), L(1, 7, 5, 7)}},  // Z
    {'1', {L(3, 7, 3, 5), L(2, 4, 2, 1), P(1, 2), P(0, 3)}},  // 1
    {'2', {L(0, 6, 4, 7), P(0, 2), P(1, 1), P(2, 1), P(3, 0), P(4, 1), P(4, 2), P(3, 3), P(2, 4), P(1, 5)}},  // 2
    {'3', {P(0, 1), P(1, 0), P(2, 0), P(3, 0), P(4, 1), P(4, 2), P(3, 3), P(4, 4), P(4, 5), P(3, 6), P(2, 7), P(1, 7), P(0, 6)}},  // 3
    {'4', {L(0, 0, 0, 3), L(1, 3, 4, 4), L(3, 1, 2, 6)}},  // 4
    {'5', {L(0, 0, 4, 1), L(0, 1, 1, 3), P(1, 3), P(2, 3), P(3, 3), P(4, 4), P(4, 5), P(3, 6), P(2, 6), P(1, 7), P(0, 7)}},  // 5
    {'6', {L(1, 6, 1, 4), L(2, 4, 2, 1), P(3, 4), P(4, 4), L(2, 7, 4, 7), L(5, 6, 5, 5)}},  // 6
    {'7', {L(0, 0, 5, 0), P(5, 1), P(4, 2), P(3, 3), P(2, 4), P(1, 5), P(0, 6)}},  // 7
    {'8', {L(1, 0, 3, 0), L(1, 3, 4, 3), L(1, 6, 2, 6), L(0, 1, 0, 2), L(4, 1, 5, 2), L(0, 4, 0, 5), L(4, 4, 3, 5)}},  // 8
    {'9', {L(3, 0, 5, 0), L(3, 3, 4, 3), L(6, 1, 5, 6), L(2, 1, 2, 2)}},  // 9
    {'0', {L(0, 1, 0, 5), L(5, 1, 5, 5), L(1, 0, 4, 1), L(1, 6, 4, 6), L(1, 5, 4, 3)}},  // 0
    {'/', {P(5, 0), P(5, 1), P(4, 2), P(3, 3), P(2, 4), P(1, 5), P(1, 6)}},  // /
    {'(', {P(5, 0), P(4, 1), P(3, 2), P(3, 3), P(3, 4), P(4, 5), P(5, 6)}},  // (
    {')', {P(1, 0), P(2, 1), P(3, 2), P(3, 3), P(3, 4), P(2, 5), P(1, 6)}},  // )
    {'?', {L(0, 0, 3, 0), P(4, 1), P(4, 2), L(2, 3, 3, 3), L(1, 3, 1, 4), P(2, 6)}},  // ?
    {'!', {L(4, 0, 4, 1), L(3, 1, 3, 2), L(2, 2, 2, 3), L(1, 3, 1, 4), P(0, 6)}},  // !
    {'.', {P(2, 6)}},  // .
    {',', {P(1, 6), P(2, 6), P(2, 7)}},  // ,
}};
// clang-format on

// The small set's 3 is the capital 3; its ? is the capital ? with the dot one
// column further left.
// clang-format off
constinit const std::array<Glyph, 25> SmallSet{{
    {'a', {L(1, 0, 4, 0), L(0, 3, 5, 3), L(1, 1, 1, 6), L(4, 1, 4, 6), L(0, 4, 0, 6), L(5, 4, 5, 6)}},  // a
    {'b', {L(1, 0, 4, 0), L(2, 3, 5, 3), L(1, 1, 1, 6), L(0, 0, 0, 6), L(2, 6, 5, 6), L(5, 4, 5, 5), L(4, 1, 4, 2)}},  // b
    {'c', {L(1, 0, 6, 0), L(2, 6, 6, 6), L(1, 1, 1, 6), L(2, 3, 2, 5), P(6, 1), P(6, 5)}},  // c
    {'d', {L(1, 0, 5, 0), L(2, 6, 5, 6), L(1, 1, 1, 6), L(2, 3, 2, 5), L(6, 1, 6, 5)}},  // d
    {'e', {L(1, 0, 6, 0), L(2, 6, 6, 6), L(1, 1, 1, 6), L(2, 3, 2, 5), L(3, 3, 6, 3)}},  // e
    {'f', {L(1, 0, 6, 0), L(1, 1, 1, 6), L(2, 3, 2, 6), L(3, 3, 6, 3)}},  // f
    {'g', {L(1, 0, 6, 0), L(2, 6, 6, 6), L(1, 1, 1, 6), L(2, 3, 2, 5), P(6, 1), L(6, 5, 6, 3), P(5, 3)}},  // g
    {'h', {L(1, 0, 1, 6), L(2, 3, 2, 6), L(3, 3, 6, 3), L(6, 0, 6, 6)}},  // h
    {'i', {L(2, 3, 2, 6), L(1, 0, 1, 6)}},  // i
    {'k', {L(1, 0, 1, 6), L(2, 3, 2, 6), L(3, 3, 6, 3), L(6, 4, 6, 6), L(5, 1, 5, 2)}},  // k
    {'l', {L(2, 3, 2, 6), L(1, 0, 1, 6), L(3, 6, 6, 6)}},  // l
    {'m', {L(2, 3, 2, 6), L(1, 0, 1, 6), L(2, 0, 7, 0), L(4, 1, 4, 6), L(7, 1, 7, 6)}},  // m
    {'n', {L(2, 3, 2, 6), L(1, 0, 1, 6), L(2, 0, 6, 0), L(6, 1, 6, 6)}},  // n
    {'o', {L(1, 0, 1, 6), L(2, 0, 6, 0), L(2, 6, 5, 6), L(6, 1, 6, 6), P(5, 1)}},  // o
    {'p', {L(2, 3, 2, 6), L(1, 0, 1, 6), L(2, 0, 6, 0), L(3, 3, 6, 3), L(6, 1, 6, 2)}},  // p
    {'r', {L(2, 3, 2, 6), L(1, 0, 1, 6), L(2, 0, 5, 0), L(3, 3, 5, 3), L(5, 1, 5, 2), L(6, 3, 6, 6)}},  // r
    {'s', {L(1, 0, 6, 0), L(1, 6, 6, 6), L(1, 1, 1, 3), P(6, 1), L(6, 5, 6, 3), P(1, 5), L(2, 3, 5, 3), L(5, 4, 5, 5)}},  // s
    {'t', {L(2, 3, 2, 6), L(3, 0, 3, 6), L(0, 0, 6, 0)}},  // t
    {'u', {L(1, 3, 1, 6), L(0, 0, 0, 6), L(5, 0, 5, 6), L(2, 6, 4, 6)}},  // u
    {'v', {L(0, 0, 0, 2), L(1, 0, 1, 6), L(5, 0, 5, 3), L(4, 4, 4, 6), L(2, 6, 3, 6)}},  // v
    {'w', {L(2, 3, 2, 6), L(1, 0, 1, 6), L(2, 6, 7, 6), L(4, 0, 4, 5), L(7, 0, 7, 5)}},  // w
    {'x', {L(0, 0, 0, 2), L(5, 0, 5, 2), L(0, 4, 0, 6), L(5, 4, 5, 6), L(1, 4, 1, 6), L(1, 3, 4, 3)}},  // x
    {'y', {L(0, 0, 0, 2), L(5, 0, 5, 2), L(2, 4, 2, 6), L(3, 4, 3, 6), L(0, 3, 5, 3)}},  // y
    {'3', {P(0, 1), P(1, 0), P(2, 0), P(3, 0), P(4, 1), P(4, 2), P(3, 3), P(4, 4), P(4, 5), P(3, 6), P(2, 7), P(1, 7), P(0, 6)}},  // 3
    {'?', {L(0, 0, 3, 0), P(4, 1), P(4, 2), L(2, 3, 3, 3), L(1, 3, 1, 4), P(1, 6)}},  // ?
}};
// clang-format on

// A form's own texts need more glyphs than the show's. The small set's are
// upright and blocky, most with the doubled lower stem; the capital set's
// thin and leaning. None of them replaces a glyph above.
// clang-format off
constinit const std::array<Glyph, 23> ExtraSmallSet{{
    {'j', {L(5, 0, 5, 6), L(4, 3, 4, 6), L(1, 6, 3, 6), L(0, 4, 0, 5)}},  // j
    {'q', {L(6, 0, 6, 6), L(5, 3, 5, 6), L(0, 0, 5, 0), L(0, 3, 4, 3), L(0, 1, 0, 2)}},  // q
    {'z', {L(0, 0, 6, 0), P(5, 1), P(4, 2), P(3, 3), P(2, 4), P(1, 5), L(0, 6, 6, 6)}},  // z
    {'0', {L(1, 0, 1, 6), L(2, 3, 2, 6), L(2, 0, 6, 0), L(3, 6, 6, 6), L(6, 1, 6, 5), P(4, 3)}},  // 0
    {'1', {P(1, 1), P(2, 0), L(3, 0, 3, 6), L(4, 3, 4, 6)}},  // 1
    {'2', {L(0, 0, 5, 0), L(6, 1, 6, 2), L(1, 3, 5, 3), L(0, 4, 0, 6), L(1, 4, 1, 6), L(2, 6, 6, 6)}},  // 2
    {'4', {L(0, 0, 0, 3), L(1, 3, 6, 3), L(5, 0, 5, 6), L(4, 4, 4, 6)}},  // 4
    {'5', {L(0, 0, 6, 0), L(0, 1, 0, 2), L(0, 3, 5, 3), L(6, 3, 6, 6), L(5, 4, 5, 6), L(0, 6, 4, 6)}},  // 5
    {'6', {L(1, 0, 6, 0), L(1, 1, 1, 6), L(2, 3, 2, 6), L(3, 3, 6, 3), L(6, 4, 6, 6), L(3, 6, 5, 6)}},  // 6
    {'7', {L(0, 0, 6, 0), L(6, 1, 6, 2), L(5, 3, 5, 6), L(4, 4, 4, 6)}},  // 7
    {'8', {L(1, 0, 6, 0), L(1, 1, 1, 6), L(2, 3, 2, 6), L(6, 1, 6, 6), L(3, 3, 5, 3), L(3, 6, 5, 6)}},  // 8
    {'9', {L(0, 0, 6, 0), L(0, 1, 0, 3), L(1, 3, 5, 3), L(6, 1, 6, 6), L(5, 4, 5, 6), L(0, 6, 4, 6)}},  // 9
    {'.', {L(1, 6, 2, 6)}},  // .
    {',', {L(2, 5, 2, 6), P(1, 7)}},  // ,
    {'!', {L(1, 0, 1, 4), L(2, 3, 2, 4), L(1, 6, 2, 6)}},  // !
    {'\'', {L(1, 0, 1, 2), L(2, 0, 2, 1)}},  // '
    {'-', {L(1, 3, 5, 3)}},  // -
    {':', {L(1, 1, 2, 1), L(1, 5, 2, 5)}},  // :
    {'/', {L(5, 0, 5, 1), L(4, 2, 4, 3), P(3, 4), L(2, 5, 2, 6), L(1, 5, 1, 6)}},  // /
    {'(', {L(3, 0, 4, 0), L(2, 1, 2, 5), L(3, 3, 3, 5), L(3, 6, 4, 6)}},  // (
    {')', {L(1, 0, 2, 0), L(3, 1, 3, 5), L(4, 3, 4, 5), L(1, 6, 2, 6)}},  // )
    {'&', {L(1, 0, 3, 0), P(0, 1), P(4, 1), L(1, 2, 3, 2), L(0, 3, 0, 5), L(1, 3, 1, 5), P(3, 3), P(5, 3), P(4, 4), L(4, 5, 5, 5), L(1, 6, 3, 6), P(6, 6)}},  // &
    {'+', {L(1, 3, 5, 3), L(3, 1, 3, 5), L(4, 4, 4, 5)}},  // +
}};

// Searched only after CapitalSet has missed, and only with the extended sets, so an entry here for
// a character that set already holds would never be drawn. The array size must match the number of
// entries and the extern declaration, since a Glyph has no default constructor to fill a spare
// place. The & uses all 13 strokes a glyph can hold; a fourteenth would stop the build, because
// constinit makes the constructor run at compile time.
constinit const std::array<Glyph, 7> ExtraCapitalSet{{
    {'\'', {P(4, 0), P(3, 1)}},  // '
    {'-', {L(1, 4, 4, 4)}},  // -
    {':', {P(3, 2), P(2, 6)}},  // :
    {'&', {L(3, 1, 4, 1), P(2, 2), P(5, 2), L(3, 3, 4, 3), P(2, 4), P(4, 4), P(6, 4), P(1, 5), P(5, 5), P(1, 6), P(4, 6), P(6, 6), L(2, 7, 3, 7)}},  // &
    {'+', {L(1, 4, 5, 4), P(4, 2), P(4, 3), P(3, 5), P(3, 6)}},  // +
    {'@', {L(2, 0, 5, 0), P(1, 1), L(6, 1, 6, 3), L(0, 2, 0, 5), L(3, 2, 4, 2), L(2, 3, 2, 4), P(4, 3), L(4, 4, 5, 4), P(3, 5), P(1, 6), L(2, 7, 4, 7)}},  // @
    {'#', {L(1, 3, 6, 3), L(0, 5, 5, 5), P(3, 1), P(3, 2), P(2, 4), P(1, 6), P(5, 1), P(5, 2), P(4, 4), P(3, 6)}},  // #
}};
// clang-format on

namespace {

// The glyph of `ch` in `set`, or none.
template <std::size_t N>
const Glyph* Find(const std::array<Glyph, N>& set, std::uint8_t ch) {
  // A linear search in table order, so the first of two entries for one character would win. Both
  // sides are unsigned bytes, so codes from 128 up compare by value.
  const auto it = std::find_if(set.begin(), set.end(), [ch](const Glyph& g) { return g.ch == ch; });
  // The pointer leads into a constant table that lives as long as the program, so callers may keep
  // it and must not free it.
  return it == set.end() ? nullptr : &*it;
}

}  // namespace

// Replays the strokes in table order, writing straight over what is on the screen. Offsets may be
// negative: J has a pixel at (-1, 6), so with its origin at (0, 10) that pixel is byte 320 * 16 -
// 1 = 5119, the last column of row 15. Callers that want a glyph kept whole must leave room for it
// on the left as well as on the right.
void Font::Draw(const Glyph& glyph, std::int16_t x, std::int16_t y, std::uint8_t colour) const {
  // The sum is made as an int and then narrowed to 16 bits, so 32766 + 5 becomes -32765. For a
  // single pixel that changes nothing, as `Vga::Offset` works modulo 65,536 too.
  auto at = [](std::int16_t origin, std::int8_t offset) {
    return static_cast<std::int16_t>(origin + offset);
  };
  for (std::size_t i = 0; i < glyph.count; ++i) {
    const Stroke& s = glyph.strokes[i];
    // Only a line stroke has a second end; in a pixel stroke c and d are just zeros.
    if (s.line) {
      vga_.Line(at(x, s.a), at(y, s.b), at(x, s.c), at(y, s.d), colour);
    } else {
      vga_.PutPixel(at(x, s.a), at(y, s.b), colour);
    }
  }
}

// Folds lower case first, so 'a' (97) becomes 97 - 97 + 65 = 65, 'A', before either table is
// searched; a lower-case entry in a capital table could never be found. The fold applies with
// either choice of sets, unlike the one in SmallGlyph. The result is null for a character in
// neither table, such as a blank.
const Glyph* CapitalGlyph(std::uint8_t ch, GlyphSets sets) {
  // Lower-case letters are typed as often as capitals; they share the glyphs.
  if (ch >= 'a' && ch <= 'z') ch = static_cast<std::uint8_t>(ch - 'a' + 'A');
  // The base set comes first so that choosing the extended sets can add characters but can't
  // change the look of one that is already there.
  if (const Glyph* g = Find(CapitalSet, ch)) return g;
  return sets == GlyphSets::kExtended ? Find(ExtraCapitalSet, ch) : nullptr;
}

// Tries the base set, then, with the extended sets only, the lower-case form of a capital, then
// the extra set. 'J' misses SmallSet, is looked up again as 'j', misses SmallSet once more and is
// found in ExtraSmallSet. The recursion goes one level deep at the most, because the folded
// character is no longer a capital.
const Glyph* SmallGlyph(std::uint8_t ch, GlyphSets sets) {
  if (const Glyph* g = Find(SmallSet, ch)) return g;
  // This test has to stand before the capitals are folded: without the extended sets a capital has
  // no small glyph, even where its lower-case letter has one.
  if (sets != GlyphSets::kExtended) return nullptr;
  // A form's capitals are drawn with the small letters.
  if (ch >= 'A' && ch <= 'Z') return SmallGlyph(static_cast<std::uint8_t>(ch - 'A' + 'a'), sets);
  // What arrives here is a lower-case letter missing from SmallSet (j, q or z), a digit, a sign or
  // something with no glyph at all, for which the result is null.
  return Find(ExtraSmallSet, ch);
}

// Looks only at the ends of the strokes, which relies on a line staying within the columns of its
// two ends. Both columns returned are inked ones, so the width is right - left + 1: the small c
// gives 1 to 6, six columns.
GlyphInk InkOf(const Glyph& glyph) {
  // Starts inside out at the limits of a stroke's 8-bit offsets, so the first stroke replaces both
  // values. A glyph without strokes would come back with left greater than right.
  GlyphInk ink{127, -128};
  for (std::size_t i = 0; i < glyph.count; ++i) {
    const Stroke& s = glyph.strokes[i];
    ink.left = std::min<int>(ink.left, s.a);
    ink.right = std::max<int>(ink.right, s.a);
    // Counting c for a pixel stroke would take its filler zero for a column. The small c, inked
    // from column 1, would then seem to start at 0, and SpaceGlyphs would set it one column too
    // far right.
    if (s.line) {
      ink.left = std::min<int>(ink.left, s.c);
      ink.right = std::max<int>(ink.right, s.c);
    }
  }
  return ink;
}

// Draws through the same lookup that is open to callers, so CapitalGlyph with the same `sets`
// tells beforehand whether anything will appear. A character without a glyph is passed over
// without a sign to the caller.
void Font::DrawCapital(std::uint8_t ch, std::int16_t x, std::int16_t y, std::uint8_t colour) const {
  if (const Glyph* g = CapitalGlyph(ch, sets_)) Draw(*g, x, y, colour);
}

// CoverSmall uses this same lookup and origin; a change to how the glyph is chosen or placed here
// has to be made there too, or the reported box no longer fits the pixels.
void Font::DrawSmall(std::uint8_t ch, std::int16_t x, std::int16_t y, std::uint8_t colour) const {
  if (const Glyph* g = SmallGlyph(ch, sets_)) Draw(*g, x, y, colour);
}

// Finds the glyph's inked rectangle and joins it to the box without touching the screen. The box
// is half-open, with right and bottom one past the last pixel: 'a' inks columns 0 to 5 and rows 0
// to 6, so at (10, 20) it covers left 10, right 16, top 20, bottom 27.
void Font::CoverSmall(std::uint8_t ch, std::int16_t x, std::int16_t y,
                      platform::ShownText& text) const {
  const Glyph* g = SmallGlyph(ch, sets_);
  // Leaves before the box is touched, so an empty box stays empty for the next character to set.
  if (g == nullptr) return;
  // The rows are gathered here because InkOf measures columns only; the inside-out start works as
  // it does there.
  int top = 127, bottom = -128;
  for (std::size_t i = 0; i < g->count; ++i) {
    const Stroke& s = g->strokes[i];
    // Lines may be listed from the bottom up, as g's (6, 5) to (6, 3), so both ends are compared.
    // For a pixel d must be left out: the small comma starts at row 5, and the zero in its pixel
    // stroke would pull the top up to row 0.
    top = std::min<int>(top, s.line ? std::min(s.b, s.d) : s.b);
    bottom = std::max<int>(bottom, s.line ? std::max(s.b, s.d) : s.b);
  }
  const GlyphInk ink = InkOf(*g);
  const auto left = static_cast<std::int16_t>(x + ink.left);
  const auto right = static_cast<std::int16_t>(x + ink.right + 1);
  const auto y0 = static_cast<std::int16_t>(y + top);
  const auto y1 = static_cast<std::int16_t>(y + bottom + 1);
  // Only the width tells whether the box is empty, and its old edges are then overwritten, not
  // merged. Taking the minimum with a zeroed box would stretch it from column 0 to a glyph drawn
  // at column 100.
  if (text.right <= text.left) {
    text.left = left;
    text.right = right;
    text.top = y0;
    text.bottom = y1;
    return;
  }
  // The smallest rectangle around both, so the blank columns between glyphs are covered too: after
  // 'a' at x = 10 gave 10 to 16, 'b' at x = 18 makes it 10 to 24. The order in which glyphs are
  // added doesn't matter.
  text.left = std::min(text.left, left);
  text.right = std::max(text.right, right);
  text.top = std::min(text.top, y0);
  text.bottom = std::max(text.bottom, y1);
}

}  // namespace moonform
