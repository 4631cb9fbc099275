// SPDX-License-Identifier: GPL-2.0-or-later
#include "web/typed_keys.h"

namespace moonform::web {

void TypedKeys::Add(const std::vector<platform::KeyStroke>& strokes) {
  for (const platform::KeyStroke& key : strokes) {
    if (waiting_.size() == kMaxWaiting) return;
    waiting_.push_back(key);
  }
}

void TypedKeys::TopUp(keyboard::PcKeyboard& keyboard) {
  while (!waiting_.empty() && keyboard.Offer(waiting_.front())) waiting_.pop_front();
}

}  // namespace moonform::web
