// SPDX-License-Identifier: GPL-2.0-or-later
#include "questionnaire/answer_entry.h"

namespace moonform {

void AnswerField::EnterAnswer(int max_length) {
  BeginEntry(max_length);
  do {
    EntryPass();
  } while (EntryDone == 0);
}

void AnswerField::BeginEntry(int max_length) {
  vga_.display().channel().TellKeyUse(platform::KeyUse::kAnswer);
  EntryMax = max_length;
  EntryDone = 0;
  EntryBuffer.fill(' ');
  EntryPos = 1;
  pen_.PenX = kLineX;
  pen_.PenY = kLineY;
  TellAnswer();
}

void AnswerField::TellAnswer() {
  platform::ShownText shown;
  const auto typed = static_cast<std::size_t>(EntryPos - 1);
  shown.text.assign(EntryBuffer.begin(), EntryBuffer.begin() + static_cast<std::ptrdiff_t>(typed));
  // The whole line the field may fill: a capital reaches one column left of
  // its origin and two right of its cell, and Backspace clears only the cell,
  // so what reached into a neighbour's cell stays there as fragments.
  shown.left = static_cast<std::int16_t>(kLineX + kCellWidth - 1);
  shown.right = static_cast<std::int16_t>(kLineX + kCellWidth * EntryMax + kCellWidth + 3);
  shown.top = kLineY;
  shown.bottom = static_cast<std::int16_t>(kLineY + kCellHeight);
  shown.colour = kEchoColour;
  shown.capitals = true;
  vga_.display().channel().TellAnswer(shown.text, shown);
}

void AnswerField::EntryPass() {
  starfield_.StarFrame();

  LastKey = kNoKey;
  if (keyboard_.KeyPressed()) LastKey = keyboard_.ReadKey();

  if (LastKey == kBackspace && EntryPos > 1) {
    --EntryPos;
    EntrySlot(EntryPos) = ' ';
    // The pen stands on the cell of the character just taken back.
    vga_.Bar(pen_.PenX, pen_.PenY, static_cast<std::int16_t>(pen_.PenX + kCellWidth),
             static_cast<std::int16_t>(pen_.PenY + kCellWidth), 0);
    pen_.PenX = static_cast<std::int16_t>(pen_.PenX - kCellWidth);
    TellAnswer();
  }
  if (LastKey == kEnter && EntryPos > 1) EntryDone = 1;

  const bool accepted =
      LastKey != kBackspace && LastKey != kEnter && LastKey != kNoKey && EntryPos < EntryMax + 1;
  if (accepted) {
    // Stored as typed; only the echo is upper-cased, and a character without
    // a capital glyph still takes its slot and its cell.
    EntrySlot(EntryPos) = LastKey;
    pen_.PenX = static_cast<std::int16_t>(pen_.PenX + kCellWidth);
    std::uint8_t shown = LastKey;
    if (shown >= 'a' && shown <= 'z') shown = static_cast<std::uint8_t>(shown - 'a' + 'A');
    font_.DrawCapital(shown, pen_.PenX, pen_.PenY, kEchoColour);
    ++EntryPos;
    TellAnswer();
  }

  // One pass per displayed frame, as in the menu loop, so the stars keep the
  // menu's pace and the field doesn't spin the processor.
  vga_.WaitRetrace();
}

void AnswerField::StoreAnswer(std::uint8_t n) {
  answers_[n].assign(EntryBuffer.begin(), EntryBuffer.end());
}

}  // namespace moonform
