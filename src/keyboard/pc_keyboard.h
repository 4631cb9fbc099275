// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "keyboard/key_repeat.h"
#include "platform/keyboard.h"

namespace moonform::keyboard {

// The PC keyboard that every live front-end hands its keys to: the BIOS's
// 15-key type-ahead buffer and its typematic repeat, the same in a window, a
// terminal and a browser. Each front-end keeps only its translation from its
// own key events to the PC's key strokes (`pc/keys.h`).
//
// Who calls what, and when: the front-end calls `Press`, `Release`, `Type`
// and `Queue` as it takes in its events, and `Tick` once at every frame
// boundary, after its events; both on the show's thread, inside the frame
// wait. The show reads characters through `KeyPressed` and `ReadKey` in its
// key loops, which run between frame boundaries. A key typed into a full
// buffer is dropped, as on the PC, except through `Queue`: keys that come
// faster than the show reads them (a terminal's input, a paste, the page's
// key buttons) wait behind the buffer, up to `max_waiting` of them, and go
// into it, oldest first, as it has room. With `max_waiting_text`, text waits
// only as far as an answer can take it: of the printable characters that
// come one after the other (no other key between them) while keys wait, at
// most that many are kept and the rest dropped, as the answer field would
// drop them; other keys (Enter, Backspace, arrows) wait as they come.
class PcKeyboard final : public platform::Keyboard {
 public:
  static constexpr std::size_t kCapacity = platform::TypeAheadBuffer::kCapacity;
  // The keys that may wait behind the buffer unless told: about a minute of
  // the show's reading.
  static constexpr std::size_t kMaxWaiting = 4096;

  // No limit on a run of waiting text.
  static constexpr std::size_t kAnyText = 0;

  explicit PcKeyboard(std::size_t max_waiting = kMaxWaiting,
                      std::size_t max_waiting_text = kAnyText)
      : repeat_(buffer_), max_waiting_(max_waiting), max_waiting_text_(max_waiting_text) {}
  PcKeyboard(const PcKeyboard&) = delete;
  PcKeyboard& operator=(const PcKeyboard&) = delete;

  // Physical key `key` (any number naming it) went down at `now` and types
  // `strokes` (usually one, none for Shift). They go into the buffer at once
  // and the key repeats while it is held; a key that types nothing only ends
  // the repeat of the key before.
  void Press(int key, const std::vector<platform::KeyStroke>& strokes, std::int64_t now) {
    repeat_.Press(key, strokes, now);
  }
  // Key `key` went up.
  void Release(int key) { repeat_.Release(key); }
  // Every key counts as released (the focus went elsewhere, so no key-up
  // will come).
  void ReleaseAll() { repeat_.ReleaseAll(); }
  // Characters typed without a key held (a key's text that arrived after its
  // key went up): they go into the buffer once, and any repeat ends.
  void Type(const std::vector<platform::KeyStroke>& strokes) { repeat_.Type(strokes); }
  // Stores one key if the buffer has room; false, and nothing stored, when it
  // is full.
  bool Offer(platform::KeyStroke key) { return buffer_.Push(key); }
  // Keys that wait their turn: after the keys already waiting, they go into
  // the buffer as it has room (`TopUp`). Beyond `max_waiting` keys waiting,
  // further ones are dropped.
  void Queue(const std::vector<platform::KeyStroke>& strokes);
  void Queue(platform::KeyStroke key) { Queue(std::vector<platform::KeyStroke>{key}); }
  // Moves waiting keys, oldest first, into the buffer while it has room.
  void TopUp();
  // Keys waiting behind the buffer.
  std::size_t waiting() const { return waiting_.size(); }

  // The frame boundary at `now`: tops the buffer up from the waiting keys,
  // then pushes the repeats that have fallen due.
  void Tick(std::int64_t now) {
    TopUp();
    repeat_.Tick(now);
  }

  bool KeyPressed() override { return buffer_.KeyPressed(); }
  std::uint8_t ReadKey() override { return buffer_.ReadKey(); }

  // Keys waiting to be read.
  std::size_t size() const { return buffer_.size(); }

 private:
  platform::TypeAheadBuffer buffer_;
  KeyRepeat repeat_;
  std::size_t max_waiting_;
  std::size_t max_waiting_text_;
  std::deque<platform::KeyStroke> waiting_;
  // The printable characters that came one after the other since the last
  // other key, or since no key waited.
  std::size_t text_run_ = 0;
};

}  // namespace moonform::keyboard
