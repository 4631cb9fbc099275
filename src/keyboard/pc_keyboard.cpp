// SPDX-License-Identifier: GPL-2.0-or-later
#include "keyboard/pc_keyboard.h"

namespace moonform::keyboard {

void PcKeyboard::Queue(const std::vector<platform::KeyStroke>& strokes) {
  for (const platform::KeyStroke& key : strokes) {
    if (waiting_.size() >= max_waiting_) return;
    waiting_.push_back(key);
  }
}

void PcKeyboard::TopUp() {
  while (!waiting_.empty() && buffer_.Push(waiting_.front())) waiting_.pop_front();
}

}  // namespace moonform::keyboard
