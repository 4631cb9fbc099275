// SPDX-License-Identifier: GPL-2.0-or-later
#include "questionnaire/prompt.h"

#include "form/layout.h"

namespace moonform {

void Prompter::ShowPrompt(const PromptLayout* prompt) {
  // The band holds the question and the answer line under it; the columns
  // right of kBandClearRight are left as they are.
  vga_.Bar(0, kBandTop, kBandClearRight, kBandBottom, 0);

  pen_.PenColour = kFirstColour;
  pen_.PenY = 100;
  if (prompt != nullptr) pen_.PenX = prompt->start_x;
  // Five copies, darkest first: each one pixel up and left of the one before
  // and 50 brighter, so the brightest lies on top with a graded edge below
  // and to the right of its strokes.
  do {
    if (prompt != nullptr) {
      std::size_t k = 0;
      for (char ch : prompt->text) {
        if (ch == ' ') continue;
        font_.DrawSmall(static_cast<std::uint8_t>(ch),
                        static_cast<std::int16_t>(pen_.PenX + prompt->offsets[k++]), pen_.PenY,
                        static_cast<std::uint8_t>(pen_.PenColour));
      }
    }
    --pen_.PenX;
    --pen_.PenY;
    pen_.PenColour = static_cast<std::int16_t>(pen_.PenColour + kColourStep);
  } while (pen_.PenColour <= 255);
}

}  // namespace moonform
