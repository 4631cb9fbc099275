// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstddef>
#include <deque>
#include <vector>

#include "keyboard/pc_keyboard.h"
#include "platform/keyboard.h"

namespace moonform::web {

// Keys typed faster than the show reads them: pasted text, the text that a
// phone's on-screen keyboard sends in one go, and the page's own key buttons.
// They wait here, outside the 15-key type-ahead buffer, and go into it as it
// has room, so nothing is dropped because the buffer was full; the show takes
// them at its own pace, one a pass, as a terminal's input buffer would hold
// them.
//
// Text waits only as far as an answer can take it: of the printable
// characters that come one after the other (no other key between them)
// while keys wait, at most `kMaxWaitingText` are kept and the rest are
// dropped, as the answer field would drop them, so that a long paste or a
// burst of keys costs the show no more than an answer's worth of passes.
// Other keys (Enter, Backspace, arrows) wait as they come.
class TypedKeys {
 public:
  // Beyond this many waiting keys (about a minute of the show's reading)
  // further ones are dropped.
  static constexpr std::size_t kMaxWaiting = 4096;
  // What one answer takes: 40 characters.
  static constexpr std::size_t kMaxWaitingText = 40;

  // Appends `strokes` after the keys already waiting.
  void Add(const std::vector<platform::KeyStroke>& strokes);

  // Offers waiting keys, oldest first, to the keyboard's type-ahead buffer
  // while it has room.
  void TopUp(keyboard::PcKeyboard& keyboard);

  bool empty() const { return waiting_.empty(); }
  std::size_t size() const { return waiting_.size(); }
  void Clear() {
    waiting_.clear();
    text_run_ = 0;
  }

 private:
  std::deque<platform::KeyStroke> waiting_;
  // The printable characters that came one after the other since the last
  // other key, or since no key waited.
  std::size_t text_run_ = 0;
};

}  // namespace moonform::web
