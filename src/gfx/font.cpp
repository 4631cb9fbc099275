#include "gfx/font.h"

namespace moonform {

// The glyph tables are still to come: until then no character has a glyph.
void Font::DrawCapital(std::uint8_t, std::int16_t, std::int16_t, std::uint8_t) const {}
void Font::DrawSmall(std::uint8_t, std::int16_t, std::int16_t, std::uint8_t) const {}

}  // namespace moonform
