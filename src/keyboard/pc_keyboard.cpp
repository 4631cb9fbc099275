// SPDX-License-Identifier: GPL-2.0-or-later
#include "keyboard/pc_keyboard.h"

namespace moonform::keyboard {
namespace {

// A character an answer takes as text: not a control character, DEL or an
// extended key.
bool IsText(platform::KeyStroke key) {
  return key.ch >= 0x20 && key.ch != 0x7F;
}

}  // namespace

void PcKeyboard::Queue(const std::vector<platform::KeyStroke>& strokes) {
  for (const platform::KeyStroke& key : strokes) {
    if (waiting_.size() >= max_waiting_) return;
    if (max_waiting_text_ != kAnyText && IsText(key)) {
      if (text_run_ == max_waiting_text_) continue;
      ++text_run_;
    } else {
      text_run_ = 0;
    }
    waiting_.push_back(key);
  }
}

void PcKeyboard::TopUp() {
  while (!waiting_.empty() && buffer_.Push(waiting_.front())) waiting_.pop_front();
  // Nothing waits: the next paste is a new one.
  if (waiting_.empty()) text_run_ = 0;
}

}  // namespace moonform::keyboard
