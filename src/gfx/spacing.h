// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "form/form.h"
#include "form/layout.h"

namespace moonform {

// The spacing rule for a form's texts that don't give their glyphs' columns:
// between the inked columns of two glyphs of a word stand `kGlyphGap` blank
// columns, across a word gap (one or more blanks) `kWordGap`. The built-in
// phrases were spaced by hand; within their words they keep this gap almost
// everywhere, and their word gaps scatter around this one.
inline constexpr int kGlyphGap = 2;
inline constexpr int kWordGap = 6;

// Each non-blank character's offset from the first one's origin by the
// spacing rule, or none when a character has no small-set glyph in `sets`.
std::optional<std::vector<std::int16_t>> SpaceGlyphs(std::string_view text, GlyphSets sets);

// What `text` inks with `offsets`, relative to the first glyph's origin.
TextInk InkOfText(std::string_view text, const std::vector<std::int16_t>& offsets, GlyphSets sets);

}  // namespace moonform
