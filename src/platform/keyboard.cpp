// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/keyboard.h"

namespace moonform::platform {

// Keeps typed keys in a ring: `Push` writes behind the newest, so `head_` 13 and `count_` 4 give
// slot 17 % 15 = 2, and `ReadKey` takes from the head.
bool TypeAheadBuffer::Push(KeyStroke key) {
  if (count_ == kCapacity) return false;
  keys_[(head_ + count_) % kCapacity] = key;
  ++count_;
  return true;
}

std::uint8_t TypeAheadBuffer::ReadKey() {
  if (pending_scan_) {
    pending_scan_ = false;
    return scan_;
  }
  if (count_ == 0) return 0;
  const KeyStroke key = keys_[head_];
  head_ = (head_ + 1) % kCapacity;
  --count_;
  // The key has left the ring already, so its scan code waits in `scan_` for the next call, ahead
  // of any stored key.
  if (key.ch == 0) {
    pending_scan_ = true;
    scan_ = key.scan;
  }
  return key.ch;
}

}  // namespace moonform::platform
