// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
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
// and `Offer` as it takes in its events, and `Tick` once at every frame
// boundary, after its events; both on the show's thread, inside the frame
// wait. The show reads characters through `KeyPressed` and `ReadKey` in its
// key loops, which run between frame boundaries. A key typed into a full
// buffer is dropped, as on the PC, except through `Offer`, which lets a
// front-end keep keys waiting on its side (a terminal's input, a paste).
class PcKeyboard final : public platform::Keyboard {
 public:
  static constexpr std::size_t kCapacity = platform::TypeAheadBuffer::kCapacity;

  PcKeyboard() : repeat_(buffer_) {}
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
  // is full, so the caller can keep the key until a later frame.
  bool Offer(platform::KeyStroke key) { return buffer_.Push(key); }

  // The frame boundary at `now`: pushes the repeats that have fallen due.
  void Tick(std::int64_t now) { repeat_.Tick(now); }

  bool KeyPressed() override { return buffer_.KeyPressed(); }
  std::uint8_t ReadKey() override { return buffer_.ReadKey(); }

  // What the show reads keys for, as it said last (`kNone` before it said
  // anything): the front-end shows the person which keys to use by it.
  void Expect(platform::KeyUse use) override { expected_ = use; }
  platform::KeyUse expected() const { return expected_; }

  // Keys waiting to be read.
  std::size_t size() const { return buffer_.size(); }

 private:
  platform::TypeAheadBuffer buffer_;
  KeyRepeat repeat_;
  platform::KeyUse expected_ = platform::KeyUse::kNone;
};

}  // namespace moonform::keyboard
