// SPDX-License-Identifier: GPL-2.0-or-later
#include "web/show_reader.h"

#include "pc/cp437.h"
#include "pc/keys.h"
#include "questionnaire/answer_entry.h"

namespace moonform::web {

std::string ShowReader::Spoken(std::uint8_t ch) {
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
  if (ch < 32 || ch == 127) return "character " + std::to_string(ch);
  std::string text;
  pc::AppendUtf8(text, pc::Cp437ToUnicode(ch));
  return text;
}

void ShowReader::Expect(platform::KeyUse use) {
  use_ = use;
  switch (use) {
    case platform::KeyUse::kMenu:
      choice_ = 1;
      role_ = 0;
      question_ = 0;
      narration_.Say(form_.MenuLine(choice_).text);
      break;
    case platform::KeyUse::kAnswer: {
      answered_ = false;
      answer_.clear();
      narration_.Answer("");
      // The menu's last line carries no questions, so only the lines before it have a text to say.
      if (role_ >= 1 && role_ < form_.MenuLines()) {
        const FormQuestion* question = Question(question_);
        if (question != nullptr) narration_.Say(question->prompt.text);
      }
      // Moves on even when nothing was said; while the field is being filled, its own question is
      // therefore question_ - 1.
      ++question_;
      break;
    }
    case platform::KeyUse::kNone:
      break;
  }
}

const FormQuestion* ShowReader::Question(int n) const {
  if (role_ < 1 || role_ >= form_.MenuLines() || n < 0) return nullptr;
  const auto k = static_cast<std::size_t>(n);
  if (k < form_.common.size()) return &form_.common[k];
  const auto& own = form_.RoleAt(role_).questions;
  // k is at least the common count here, so the subtraction can't wrap. With 3 common questions, n
  // = 4 gives own[1].
  return k - form_.common.size() < own.size() ? &own[k - form_.common.size()] : nullptr;
}

void ShowReader::Read(std::uint8_t ch) {
  // Enter in the menu sets use_ to kNone, so the same character can't go on into the answer branch
  // below.
  if (use_ == platform::KeyUse::kMenu) ReadMenu(ch);
  if (use_ == platform::KeyUse::kAnswer) ReadAnswer(ch);
}

void ShowReader::ReadMenu(std::uint8_t ch) {
  // As the menu loop acts on each character it reads: the arrows' second
  // halves, and the letters that share their codes, move the selection.
  const int before = choice_;
  if (ch == pc::scan::kUp && choice_ >= 2) --choice_;
  if (ch == pc::scan::kDown && choice_ < form_.MenuLines()) ++choice_;
  // At the first or last line the selection stays put, and nothing is said again.
  if (choice_ != before) narration_.Say(form_.MenuLine(choice_).text);
  if (ch == pc::ch::kEnter) {
    role_ = choice_;
    use_ = platform::KeyUse::kNone;
  }
}

void ShowReader::ReadAnswer(std::uint8_t ch) {
  // Once an answer is accepted, characters are ignored until Expect opens the next field.
  if (answered_) return;
  const auto length = answer_.size();
  if (ch == AnswerField::kBackspace) {
    if (length == 0) return;
    answer_.pop_back();
    narration_.Answer(pc::Cp437ToUtf8(answer_));
    narration_.Say("Backspace");
    return;
  }
  if (ch == AnswerField::kEnter) {
    // Enter on an empty field doesn't end it; typing goes on for the same question.
    answered_ = length > 0;
    return;
  }
  // Expect has already counted this field's question, hence the step back. Without a question to
  // ask for its limit, the general answer length applies.
  const FormQuestion* question = Question(question_ - 1);
  const int max_length = question != nullptr ? question->max_length : kAnswerLength;
  // A full field takes no more: with a limit of 3, the fourth character is neither stored nor
  // spoken.
  if (ch == AnswerField::kNoKey || length >= static_cast<std::size_t>(max_length)) return;
  answer_.push_back(static_cast<char>(ch));
  narration_.Answer(pc::Cp437ToUtf8(answer_));
  narration_.Say(Spoken(ch));
}

}  // namespace moonform::web
