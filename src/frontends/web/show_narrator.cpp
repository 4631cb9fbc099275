// SPDX-License-Identifier: GPL-2.0-or-later
#include "web/show_narrator.h"

#include "form/form.h"
#include "pc/cp437.h"
#include "pc/keys.h"

namespace moonform::web {

std::string ShowNarrator::Spoken(std::uint8_t ch) {
  switch (ch) {
    case ' ':
      return "space";
    case pc::ch::kTab:
      return "tab";
    case pc::ch::kEsc:
      return "escape";
    default:
      break;
  }
  // Bytes from 128 up pass this test because they are printable in code page 437; 130, for one, is
  // spoken as é.
  if (ch < 32 || ch == 127) return "character " + std::to_string(ch);
  std::string text;
  pc::AppendUtf8(text, pc::Cp437ToUnicode(ch));
  return text;
}

void ShowNarrator::OnMenu(int line, const platform::ShownText& word) {
  // Every key the menu reads redraws it; only a move is news.
  if (line == line_) return;
  line_ = line;
  narration_.Say(word.text);
}

void ShowNarrator::OnQuestion(int /*number*/, const FormQuestion& question) {
  // Forgets the menu line, so a menu that follows this question speaks its word even if it opens
  // on the line last said.
  line_ = 0;
  answer_.clear();
  narration_.Answer("");
  narration_.Say(question.prompt.text);
}

void ShowNarrator::OnAnswer(std::string_view answer) {
  if (answer == answer_) return;
  // Must be worked out before answer_ is overwritten. Going from "AB" to "ABC" says "C", going
  // back to "A" says "Backspace"; a longer answer can't be empty, so back() has a character to
  // read.
  const bool longer = answer.size() > answer_.size();
  answer_ = answer;
  narration_.Answer(pc::Cp437ToUtf8(answer_));
  narration_.Say(longer ? Spoken(static_cast<std::uint8_t>(answer_.back())) : "Backspace");
}

}  // namespace moonform::web
