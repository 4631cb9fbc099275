// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>

#include "form/form.h"
#include "gfx/font.h"
#include "gfx/vga.h"
#include "questionnaire/pen.h"

namespace moonform {

// Draws the questions: each prompt is a row of small-set glyphs at its own
// columns, written five times in rising brightness, each copy one pixel up
// and to the left, for an embossed look.
class Prompter {
 public:
  // The five copies' colours: 40, 90, 140, 190 and, on top, 240.
  static constexpr std::int16_t kFirstColour = 40;
  static constexpr std::int16_t kColourStep = 50;
  static constexpr std::uint8_t kTopColour = kFirstColour + 4 * kColourStep;

  Prompter(Vga& vga, const Font& font, Pen& pen) : vga_(vga), font_(font), pen_(pen) {}

  // Clears the prompt band (columns 0..309, rows 80..150) and draws
  // `prompt`. Runs no starfield frame and does not wait. Leaves the pen at the
  // last pass's step: PenX the start column - 5, PenY 95, PenColour 290.
  // Without a prompt it clears the band, draws no glyph and still steps the
  // pen five times from where it stood.
  void ShowPrompt(const PromptLayout* prompt);
  // Question `number` of the run (1-based): its prompt shown as above, and
  // the display's channel told the question and the prompt's text.
  void ShowQuestion(int number, const FormQuestion& question);

 private:
  // Clears the band and draws the prompt; returns what it shows.
  platform::ShownText Draw(const PromptLayout* prompt);

  Vga& vga_;
  const Font& font_;
  Pen& pen_;
};

}  // namespace moonform
