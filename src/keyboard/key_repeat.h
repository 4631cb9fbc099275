// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <vector>

#include "platform/keyboard.h"

namespace moonform::keyboard {

// The PC keyboard's typematic repeat, made by the front-end from key-down and
// key-up events so that it is the same on every system, whatever the
// operating system's own repeat is set to (front-ends drop the system's
// repeated key events). A held key delivers its keystrokes once when it goes
// down, again after 500 ms and then about 10.9 times a second until it is
// released. As on the PC, only the key pressed last repeats: pressing another
// key takes the repeat over, and releasing that key ends it even when an
// earlier key is still held.
//
// The front-end calls `Press` and `Release` as its events arrive and `Tick` at
// every frame boundary; all three push into the type-ahead buffer it is given,
// which must outlive this object. Times are the clock's nanoseconds.
class KeyRepeat {
 public:
  static constexpr std::int64_t kDelayNs = 500'000'000;
  // 10.9 repeats a second.
  static constexpr std::int64_t kPeriodNs = 91'743'119;

  explicit KeyRepeat(platform::TypeAheadBuffer& buffer) : buffer_(buffer) {}

  // Key `key` (any number naming a physical key, e.g. a scan code) went down
  // at `now` and types `strokes` (usually one). They go into the buffer at
  // once; a key that types nothing only stops the repeat of the key before.
  void Press(int key, const std::vector<platform::KeyStroke>& strokes, std::int64_t now);

  // Characters typed without a key held (text that arrived after its key was
  // released): they go into the buffer once and any repeat ends.
  void Type(const std::vector<platform::KeyStroke>& strokes);

  // Key `key` went up; the repeat ends if it was the repeating key.
  void Release(int key);

  // Every key counts as released (e.g. when the window loses the focus and no
  // key-up will arrive).
  void ReleaseAll() { repeating_ = false; }

  // Pushes every repeat that has fallen due by `now`. After a stall the
  // repeats missed beyond a full buffer are skipped, not delivered later.
  void Tick(std::int64_t now);

  bool repeating() const { return repeating_; }

 private:
  void Deliver();

  platform::TypeAheadBuffer& buffer_;
  bool repeating_ = false;
  int key_ = 0;
  std::vector<platform::KeyStroke> strokes_;
  std::int64_t next_ = 0;
};

}  // namespace moonform::keyboard
