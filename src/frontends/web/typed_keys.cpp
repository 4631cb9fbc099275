// SPDX-License-Identifier: GPL-2.0-or-later
#include "web/typed_keys.h"

namespace moonform::web {

namespace {

// A character an answer takes as text: not a control character, DEL or an
// extended key.
bool IsText(platform::KeyStroke key) {
  return key.ch >= 0x20 && key.ch != 0x7F;
}

}  // namespace

void TypedKeys::Add(const std::vector<platform::KeyStroke>& strokes) {
  for (const platform::KeyStroke& key : strokes) {
    if (waiting_.size() == kMaxWaiting) return;
    if (IsText(key)) {
      if (text_run_ == kMaxWaitingText) continue;
      ++text_run_;
    } else {
      text_run_ = 0;
    }
    waiting_.push_back(key);
  }
}

void TypedKeys::TopUp(keyboard::PcKeyboard& keyboard) {
  while (!waiting_.empty() && keyboard.Offer(waiting_.front())) waiting_.pop_front();
  // Nothing waits: the next paste is a new one.
  if (waiting_.empty()) text_run_ = 0;
}

}  // namespace moonform::web
