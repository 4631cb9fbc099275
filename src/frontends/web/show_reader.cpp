// SPDX-License-Identifier: GPL-2.0-or-later
#include "web/show_reader.h"

#include "flow/menu.h"
#include "pc/cp437.h"
#include "pc/keys.h"
#include "questionnaire/answer_entry.h"
#include "questionnaire/prompt.h"
#include "questionnaire/questionnaires.h"

namespace moonform::web {

namespace {

constexpr int kMenuLines = static_cast<int>(RoleMenu::Words.size());
constexpr int kLastRole = static_cast<int>(Role::kDistro);

std::string MenuWord(int line) {
  return std::string(RoleMenu::Words[static_cast<std::size_t>(line - 1)].text);
}

}  // namespace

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
      narration_.Say(MenuWord(choice_));
      break;
    case platform::KeyUse::kAnswer: {
      answered_ = false;
      answer_.clear();
      narration_.Answer("");
      if (role_ >= 1 && role_ <= kLastRole) {
        const auto steps = Questionnaires::StepsOf(static_cast<Role>(role_));
        if (question_ < static_cast<int>(steps.size())) {
          const std::uint8_t phrase = steps[static_cast<std::size_t>(question_)].phrase;
          narration_.Say(std::string(Phrases[static_cast<std::size_t>(phrase - 1)].Text));
        }
      }
      ++question_;
      break;
    }
    case platform::KeyUse::kNone:
      break;
  }
}

void ShowReader::Read(std::uint8_t ch) {
  if (use_ == platform::KeyUse::kMenu) ReadMenu(ch);
  if (use_ == platform::KeyUse::kAnswer) ReadAnswer(ch);
}

void ShowReader::ReadMenu(std::uint8_t ch) {
  // As the menu loop acts on each character it reads: the arrows' second
  // halves, and the letters that share their codes, move the selection.
  const int before = choice_;
  if (ch == pc::scan::kUp && choice_ >= 2) --choice_;
  if (ch == pc::scan::kDown && choice_ <= kMenuLines - 1) ++choice_;
  if (choice_ != before) narration_.Say(MenuWord(choice_));
  if (ch == pc::ch::kEnter) {
    role_ = choice_;
    use_ = platform::KeyUse::kNone;
  }
}

void ShowReader::ReadAnswer(std::uint8_t ch) {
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
    answered_ = length > 0;
    return;
  }
  if (ch == AnswerField::kNoKey || length >= static_cast<std::size_t>(AnswerField::kLength)) {
    return;
  }
  answer_.push_back(static_cast<char>(ch));
  narration_.Answer(pc::Cp437ToUtf8(answer_));
  narration_.Say(Spoken(ch));
}

}  // namespace moonform::web
