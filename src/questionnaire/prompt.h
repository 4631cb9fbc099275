// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "gfx/font.h"
#include "gfx/vga.h"
#include "questionnaire/pen.h"

namespace moonform {

// One question as the screen shows it: a row of small-set glyphs, each at its
// own column offset from the phrase's start column, all on one row. `Text`
// lists the glyphs in drawing order; its blanks only mark word gaps and are
// no glyphs.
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
    int i = 0;
    for (std::int16_t o : offsets) Offsets[i++] = o;
  }

  std::int16_t StartX;
  std::string_view Text;
  std::uint8_t count;
  std::array<std::int16_t, kMaxGlyphs> Offsets{};
};

// The 25 questions, phrase 1 first. Phrases 7 and 18 are the same question
// asked of coders and of writers.
extern const std::array<Phrase, 25> Phrases;

// Draws the questions: each of the 25 phrases is a fixed row of small-set
// glyphs, written five times in rising brightness, each copy one pixel up and
// to the left, for an embossed look.
class Prompter {
 public:
  Prompter(Vga& vga, const Font& font, Pen& pen) : vga_(vga), font_(font), pen_(pen) {}

  // Clears the prompt band (columns 0..309, rows 80..150) and draws phrase
  // `n`, 1..25. Runs no starfield frame and does not wait. Leaves the pen at
  // the last pass's step: PenX the start column - 5, PenY 95, PenColour 290.
  // Any other `n` clears the band, draws no glyph and still steps the pen
  // five times from where it stood.
  void ShowPrompt(std::uint8_t n);

 private:
  Vga& vga_;
  const Font& font_;
  Pen& pen_;
};

}  // namespace moonform
