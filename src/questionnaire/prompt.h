#pragma once

#include <cstdint>

#include "gfx/font.h"
#include "gfx/vga.h"
#include "questionnaire/pen.h"

namespace moonform {

// Draws the questions: each of the 25 phrases is a fixed row of small-set
// glyphs, written five times in rising brightness, each copy one pixel up and
// to the left, for an embossed look.
class Prompter {
 public:
  Prompter(Vga& vga, const Font& font, Pen& pen) : vga_(vga), font_(font), pen_(pen) {}

  // Clears the prompt band (columns 0..309, rows 80..150) and draws phrase
  // `n`, 1..25. Runs no starfield frame and does not wait.
  void ShowPrompt(std::uint8_t n);

 private:
  Vga& vga_;
  const Font& font_;
  Pen& pen_;
};

}  // namespace moonform
