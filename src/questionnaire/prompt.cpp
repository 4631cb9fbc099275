// SPDX-License-Identifier: GPL-2.0-or-later
#include "questionnaire/prompt.h"

namespace moonform {

// Start columns centre each phrase on the screen to within a few pixels; the
// offsets are the hand-set glyph spacing, 7 to 10 columns within a word (4
// after an i) and mostly 11 to 14 across a word gap.
// clang-format off
constinit const std::array<Phrase, 25> Phrases{{
    {135, "handle?", {0, 9, 16, 24, 32, 40, 50}},  // 1
    {135, "groups?", {0, 8, 16, 25, 32, 40, 50}},  // 2
    {95, "coding language?", {0, 8, 16, 24, 28, 36, 54, 63, 70, 78, 87, 95, 102, 110, 120}},  // 3
    {80, "how long are you coding ?", {0, 8, 16, 28, 36, 44, 52, 63, 70, 78, 89, 96, 105, 115, 123, 131, 139, 143, 151, 162}},  // 4
    {100, "what do you code?", {0, 9, 18, 25, 36, 44, 56, 63, 72, 83, 91, 99, 107, 117}},  // 5
    {70, "can you make crackkeys?", {0, 9, 16, 29, 36, 45, 56, 66, 73, 81, 95, 103, 112, 119, 127, 135, 143, 152, 159, 169}},  // 6
    {70, "why you want work for us?", {0, 9, 18, 29, 36, 45, 56, 66, 73, 82, 94, 103, 111, 119, 132, 140, 148, 161, 168, 178}},  // 7
    {20, "how much rels can you make per month?", {0, 8, 16, 29, 39, 46, 54, 66, 74, 82, 90, 103, 112, 119, 132, 139, 148, 160, 170, 177, 185, 198, 206, 214, 226, 235, 243, 252, 260, 270}},  // 8
    {70, "3 famous boards you call?", {0, 9, 18, 25, 34, 43, 50, 66, 73, 82, 89, 97, 105, 120, 127, 136, 148, 157, 164, 172, 180}},  // 9
    {60, "dudes who are voting for you?", {0, 9, 16, 24, 32, 44, 53, 61, 75, 82, 90, 102, 109, 118, 126, 130, 138, 150, 158, 166, 180, 187, 196, 205}},  // 10
    {100, "can you call ld ?", {0, 9, 16, 30, 37, 46, 59, 68, 75, 83, 97, 105, 118}},  // 11
    {70, "can you call isdn boards ?", {0, 9, 16, 30, 37, 46, 59, 68, 75, 83, 97, 101, 109, 117, 131, 138, 147, 154, 162, 170, 182}},  // 12
    {15, "how much boards can you call per month?", {0, 8, 16, 29, 39, 46, 54, 66, 73, 82, 89, 97, 105, 118, 127, 134, 147, 154, 163, 175, 185, 192, 200, 213, 221, 229, 241, 250, 258, 267, 275, 285}},  // 13
    {75, "type of text you write ?", {0, 9, 16, 24, 37, 45, 60, 68, 77, 85, 98, 105, 114, 126, 135, 143, 147, 155, 167}},  // 14
    {130, "hacking ?", {0, 9, 16, 24, 32, 36, 44, 57}},  // 15
    {120, "phreaking?", {0, 8, 16, 24, 33, 40, 48, 52, 60, 70}},  // 16
    {130, "anarchy ?", {0, 7, 16, 23, 31, 39, 48, 60}},  // 17
    {70, "why you want work for us?", {0, 9, 18, 29, 36, 45, 56, 66, 73, 82, 94, 103, 111, 119, 132, 140, 148, 161, 168, 178}},  // 18
    {125, "board name ?", {0, 7, 16, 23, 31, 44, 53, 60, 69, 81}},  // 19
    {110, "connect speed ?", {0, 8, 16, 24, 32, 40, 49, 61, 69, 77, 85, 93, 105}},  // 20
    {100, "how much nodes ?", {0, 8, 16, 32, 42, 49, 57, 71, 79, 87, 95, 103, 115}},  // 21
    {30, "have you isdn nodes and how much ?", {0, 9, 17, 24, 36, 43, 52, 65, 69, 77, 85, 100, 108, 116, 124, 132, 146, 153, 161, 175, 183, 191, 205, 215, 222, 230, 242}},  // 22
    {50, "how long is your board online ?", {0, 8, 16, 28, 36, 44, 52, 65, 69, 82, 89, 98, 105, 119, 126, 135, 142, 150, 164, 172, 180, 188, 192, 200, 212}},  // 23
    {35, "how much calls have you per day ?", {0, 8, 16, 29, 39, 46, 54, 65, 74, 81, 89, 97, 110, 119, 127, 134, 148, 155, 164, 176, 184, 192, 206, 215, 223, 233}},  // 24
    {25, "how much mb upload have you per day ?", {0, 8, 16, 29, 39, 46, 54, 65, 75, 87, 94, 102, 110, 119, 126, 140, 149, 157, 164, 178, 185, 194, 206, 214, 222, 236, 245, 253, 263}},  // 25
}};
// clang-format on

void Prompter::ShowPrompt(std::uint8_t n) {
  // The band holds the question and the answer line under it; columns 310 to
  // 319 are left as they are.
  vga_.Bar(0, 80, 310, 150, 0);
  const Phrase* phrase = n >= 1 && n <= Phrases.size() ? &Phrases[n - 1] : nullptr;

  pen_.PenColour = 40;
  pen_.PenY = 100;
  if (phrase != nullptr) pen_.PenX = phrase->StartX;
  // Five copies, darkest first: each one pixel up and left of the one before
  // and 50 brighter, so the brightest lies on top with a graded edge below
  // and to the right of its strokes.
  do {
    if (phrase != nullptr) {
      int k = 0;
      for (char ch : phrase->Text) {
        if (ch == ' ') continue;
        font_.DrawSmall(static_cast<std::uint8_t>(ch),
                        static_cast<std::int16_t>(pen_.PenX + phrase->Offsets[k++]), pen_.PenY,
                        static_cast<std::uint8_t>(pen_.PenColour));
      }
    }
    --pen_.PenX;
    --pen_.PenY;
    pen_.PenColour = static_cast<std::int16_t>(pen_.PenColour + 50);
  } while (pen_.PenColour <= 255);
}

}  // namespace moonform
