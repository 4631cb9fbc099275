// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "form/form.h"

namespace moonform {

// The built-in form's tables as constants: the 25 prompt phrases with their
// hand-set glyph columns, numbered as the questionnaires ask them.
// `BuiltinForm()` is made from these.

// One phrase: a row of small-set glyphs, each at its own column offset from
// the phrase's start column. `Text` lists the glyphs in drawing order; its
// blanks only mark word gaps and are no glyphs.
struct Phrase {
  static constexpr int kMaxGlyphs = 32;

  constexpr Phrase(std::int16_t start, std::string_view text,
                   std::initializer_list<std::int16_t> offsets)
      : StartX(start), Text(text), count(static_cast<std::uint8_t>(offsets.size())) {
    // A phrase whose glyphs and offsets do not pair up does not compile as a
    // constant.
    std::size_t glyphs = 0;
    for (char c : text)
      if (c != ' ') ++glyphs;
    if (glyphs != offsets.size() || offsets.size() > kMaxGlyphs) throw "glyphs and offsets differ";
    std::size_t i = 0;
    for (std::int16_t o : offsets) Offsets[i++] = o;
  }

  std::int16_t StartX;
  std::string_view Text;
  std::uint8_t count;
  std::array<std::int16_t, kMaxGlyphs> Offsets{};
};

// The group's emblem, row by row, one palette index a pixel; 0 is background.
// Built from assets/logo.pgm.
extern const Form::Logo kLogoPixels;

// The 25 questions, phrase 1 first. Phrases 7 and 18 are the same question
// asked of coders and of writers.
extern const std::array<Phrase, 25> Phrases;

// Phrase `n` (1..25) as a prompt of the form model.
PromptLayout PhraseLayout(int n);

}  // namespace moonform
