// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <array>
#include <cstdint>

#include "effects/starfield.h"
#include "form/answers.h"
#include "form/form.h"
#include "gfx/font.h"
#include "gfx/vga.h"
#include "pc/keys.h"
#include "platform/keyboard.h"
#include "questionnaire/pen.h"

namespace moonform {

// The answer field: the line below the prompt where the applicant types one
// answer. Every accepted character is echoed as a capital-set glyph in colour
// 255 at x = 10 + 7k, y = 130 (k = 1..kAnswerLength); Backspace takes the last character
// back and clears its 7 x 8 cell; Enter ends the field once a character has
// been typed. The display's channel hears the field's start (what keys are
// read for) and its contents after every key that changes them. The stars keep moving meanwhile:
// each pass runs one starfield frame and then waits for the frame boundary, one pass per displayed
// frame.
//
// The field shares the glyph cursor with the prompt writer; the show owns it
// and the answer table, and they outlive the field.
class AnswerField {
 public:
  // The key variable's value for a pass in which no key was waiting. A key
  // that reads as 255 can't be told from it and is ignored.
  static constexpr std::uint8_t kNoKey = 255;
  static constexpr std::uint8_t kBackspace = pc::ch::kBackspace;
  static constexpr std::uint8_t kEnter = pc::ch::kEnter;
  static constexpr std::uint8_t kEchoColour = 255;
  // The answer line: the pen starts at (kLineX, kLineY) and steps kCellWidth
  // before each glyph, so the k-th character's origin is kLineX + k *
  // kCellWidth; Backspace clears the kCellWidth x kCellHeight cell there.
  static constexpr std::int16_t kLineX = 10;
  static constexpr std::int16_t kLineY = 130;
  static constexpr std::int16_t kCellWidth = 7;
  static constexpr std::int16_t kCellHeight = 8;

  AnswerField(Vga& vga, const Font& font, Starfield& starfield, platform::Keyboard& keyboard,
              Pen& pen, Answers& answers)
      : vga_(vga),
        font_(font),
        starfield_(starfield),
        keyboard_(keyboard),
        pen_(pen),
        answers_(answers) {}

  // Runs the field from a blank state until Enter is accepted with at least
  // one character typed; at most `max_length` (1..kAnswerLength) characters are taken.
  // On return the answer stands in `EntryBuffer`, its glyphs stay on the
  // screen, and the pen is on the last character's cell.
  void EnterAnswer(int max_length = kAnswerLength);

  // Sets `Answers[n]` (n = 1..Answers::kSlots) to the bytes of `EntryBuffer`: the typed
  // text followed by blanks.
  void StoreAnswer(std::uint8_t n);

  // The two halves of `EnterAnswer`, for callers that step the field: the
  // blank start state, and one pass (starfield frame, at most one key, frame
  // boundary).
  void BeginEntry(int max_length = kAnswerLength);
  void EntryPass();

  // Slot k of the buffer, 1..kAnswerLength.
  std::uint8_t& EntrySlot(int k) { return EntryBuffer[static_cast<std::size_t>(k - 1)]; }

  // The typed characters in order, blanks after them; slot k is index k - 1.
  std::array<std::uint8_t, kAnswerLength> EntryBuffer{};
  // 1 + the number of characters in the field: the slot the next character
  // goes to, 41 when the field is full.
  std::int16_t EntryPos = 1;
  // 0 while the field runs, 1 once Enter has been accepted.
  std::uint8_t EntryDone = 0;
  // The key read in the current pass, or `kNoKey`.
  std::uint8_t LastKey = kNoKey;
  // How many characters this field takes, 1..kAnswerLength.
  int EntryMax = kAnswerLength;

 private:
  // The display's channel told the field as it stands.
  void TellAnswer();

  Vga& vga_;
  const Font& font_;
  Starfield& starfield_;
  platform::Keyboard& keyboard_;
  Pen& pen_;
  Answers& answers_;
};

}  // namespace moonform
