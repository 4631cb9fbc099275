// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/show_observer.h"

#include <utility>

namespace moonform::platform {

// Keeps the menu, the prompt and the answer as separate pieces and rebuilds one flat list from
// them. A method that changes a piece stores it and gathers before it notifies, so an observer
// that reads the list from its callback finds it up to date. Clearing rebuilds the list without
// telling observers.
void ShowChannel::Gather() {
  texts_.clear();
  for (const ShownText& word : menu_) {
    if (!word.text.empty()) texts_.push_back(word);
  }
  if (!prompt_.text.empty()) texts_.push_back(prompt_);
  // Tested by its box, not its text, so an empty field stays listed; a reset answer has `left` and
  // `right` both 0 and drops out.
  if (answer_.right > answer_.left) texts_.push_back(answer_);
}

void ShowChannel::TellKeyUse(platform::KeyUse use) {
  key_use_ = use;
  observers_.Tell([use](ShowObserver& o) { o.OnKeyUse(use); });
}

void ShowChannel::TellMenu(int line, std::vector<ShownText> words) {
  menu_ = std::move(words);
  Gather();
  if (line < 1 || static_cast<std::size_t>(line) > menu_.size()) return;
  const ShownText& word = menu_[static_cast<std::size_t>(line - 1)];
  observers_.Tell([line, &word](ShowObserver& o) { o.OnMenu(line, word); });
}

void ShowChannel::TellQuestion(ShownText prompt, int number, const FormQuestion* question) {
  // The band holds the menu and the answer line too: both go with it.
  menu_.clear();
  answer_ = {};
  prompt_ = std::move(prompt);
  Gather();
  if (question == nullptr) return;
  observers_.Tell([number, question](ShowObserver& o) { o.OnQuestion(number, *question); });
}

void ShowChannel::TellAnswer(std::string_view answer, ShownText shown) {
  answer_ = std::move(shown);
  Gather();
  observers_.Tell([answer](ShowObserver& o) { o.OnAnswer(answer); });
}

void ShowChannel::TellCleared() {
  menu_.clear();
  prompt_ = {};
  answer_ = {};
  Gather();
}

}  // namespace moonform::platform
