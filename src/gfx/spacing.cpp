// SPDX-License-Identifier: GPL-2.0-or-later
#include "gfx/spacing.h"

#include <algorithm>

#include "gfx/font.h"

namespace moonform {

// Turns a text into glyph origins and measures the columns they ink. SpaceGlyphs yields one offset
// per non-blank character, and InkOfText reads them back in that order, so both need the same text
// and sets. A character without a glyph makes the first give up, while the second uses up its
// offset and adds no ink.
std::optional<std::vector<std::int16_t>> SpaceGlyphs(std::string_view text, GlyphSets sets) {
  std::vector<std::int16_t> offsets;
  int pen = 0;       // the origin of the glyph before
  int right = 0;     // that glyph's last inked column, relative to its origin
  bool gap = false;  // a blank came since the glyph before
  for (char c : text) {
    if (c == ' ') {
      gap = !offsets.empty();
      continue;
    }
    const Glyph* glyph = SmallGlyph(static_cast<std::uint8_t>(c), sets);
    if (glyph == nullptr) return std::nullopt;
    const GlyphInk ink = InkOf(*glyph);
    if (offsets.empty()) {
      pen = 0;
    } else {
      // Subtracting `ink.left` measures the gap from ink, not from origins. In "ac", a ends at
      // column 5 and c inks from 1: 0 + 5 + 1 + 2 - 1 = 7, so c's ink starts at 8 and columns 6
      // and 7 stay blank.
      pen = pen + right + 1 + (gap ? kWordGap : kGlyphGap) - ink.left;
    }
    offsets.push_back(static_cast<std::int16_t>(pen));
    right = ink.right;
    gap = false;
  }
  return offsets;
}

TextInk InkOfText(std::string_view text, const std::vector<std::int16_t>& offsets, GlyphSets sets) {
  // With no glyph found this stays as it is, an inclusive range of width zero.
  TextInk ink{0, -1};
  bool first = true;
  std::size_t k = 0;
  for (char c : text) {
    if (c == ' ') continue;
    if (k >= offsets.size()) break;
    const int origin = offsets[k++];
    const Glyph* glyph = SmallGlyph(static_cast<std::uint8_t>(c), sets);
    if (glyph == nullptr) continue;
    const GlyphInk g = InkOf(*glyph);
    if (first) {
      ink = {origin + g.left, origin + g.right};
      first = false;
    } else {
      ink.left = std::min(ink.left, origin + g.left);
      ink.right = std::max(ink.right, origin + g.right);
    }
  }
  return ink;
}

}  // namespace moonform
