// SPDX-License-Identifier: GPL-2.0-or-later
#include "questionnaire/prompt.h"

#include "form/layout.h"

namespace moonform {

void Prompter::ShowQuestion(int number, const FormQuestion& question) {
  vga_.display().channel().TellQuestion(Draw(&question.prompt), number, &question);
}

void Prompter::ShowPrompt(const PromptLayout* prompt) {
  vga_.display().channel().TellQuestion(Draw(prompt), 0, nullptr);
}

platform::ShownText Prompter::Draw(const PromptLayout* prompt) {
  // The band holds the question and the answer line under it; the columns
  // right of kBandClearRight are left as they are.
  vga_.Bar(0, kBandTop, kBandClearRight, kBandBottom, 0);

  pen_.PenColour = kFirstColour;
  pen_.PenY = 100;
  platform::ShownText shown;
  if (prompt != nullptr) {
    pen_.PenX = prompt->start_x;
    shown.text = prompt->text;
    shown.colour = kTopColour;
  }
  // Five copies, darkest first: each one pixel up and left of the one before
  // and 50 brighter, so the brightest lies on top with a graded edge below
  // and to the right of its strokes.
  do {
    if (prompt != nullptr) {
      std::size_t k = 0;
      for (char ch : prompt->text) {
        if (ch == ' ') continue;
        const auto x = static_cast<std::int16_t>(pen_.PenX + prompt->offsets[k++]);
        font_.DrawSmall(static_cast<std::uint8_t>(ch), x, pen_.PenY,
                        static_cast<std::uint8_t>(pen_.PenColour));
        font_.CoverSmall(static_cast<std::uint8_t>(ch), x, pen_.PenY, shown);
      }
    }
    --pen_.PenX;
    --pen_.PenY;
    pen_.PenColour = static_cast<std::int16_t>(pen_.PenColour + kColourStep);
  } while (pen_.PenColour <= 255);
  return shown;
}

}  // namespace moonform
