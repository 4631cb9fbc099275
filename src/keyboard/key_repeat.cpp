// SPDX-License-Identifier: GPL-2.0-or-later
#include "keyboard/key_repeat.h"

namespace moonform::keyboard {

void KeyRepeat::Press(int key, const std::vector<platform::KeyStroke>& strokes, std::int64_t now) {
  strokes_ = strokes;
  key_ = key;
  repeating_ = !strokes_.empty();
  next_ = now + kDelayNs;
  Deliver();
}

void KeyRepeat::Type(const std::vector<platform::KeyStroke>& strokes) {
  // The text replaces the held key's strokes, so a repeat left running would have Tick deliver
  // this text again.
  repeating_ = false;
  strokes_ = strokes;
  Deliver();
}

void KeyRepeat::Release(int key) {
  if (repeating_ && key == key_) repeating_ = false;
}

void KeyRepeat::Tick(std::int64_t now) {
  if (!repeating_ || now < next_) return;
  // More repeats than the buffer holds would only be dropped by it.
  const std::int64_t due = (now - next_) / kPeriodNs + 1;
  const auto limit = static_cast<std::int64_t>(platform::TypeAheadBuffer::kCapacity);
  // Skips whole periods, so the rhythm holds: with 20 repeats due and a limit of 15, next_ moves
  // on 5 periods and the loop delivers 15.
  if (due > limit) next_ += (due - limit) * kPeriodNs;
  while (next_ <= now) {
    Deliver();
    // Counted from the due time, not from now, so a late Tick doesn't slow the rate.
    next_ += kPeriodNs;
  }
}

void KeyRepeat::Deliver() {
  for (const platform::KeyStroke& stroke : strokes_) buffer_.Push(stroke);
}

}  // namespace moonform::keyboard
