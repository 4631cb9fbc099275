// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "pc/keys.h"

namespace moonform::platform {

// What the show is reading keys for: the role menu (Up, Down, Enter) or an
// answer (typed characters, Backspace, Enter); `kNone` once it reads no more.
enum class KeyUse : std::uint8_t { kNone, kMenu, kAnswer };

// The keyboard as the engine's key loops use it: a test for a waiting key and a
// read of one 8-bit character per call. An extended key (arrows, function
// keys, Alt+letter) reads as two characters on two calls: 0, then its PC scan
// code.
//
// A keyboard that wraps another (the key recorder) forwards both calls to it
// and adds its own work around them. What the show reads keys for is told on
// the display's channel (`ShowObserver::OnKeyUse`), not here.
class Keyboard {
 public:
  virtual ~Keyboard() = default;

  // True when `ReadKey` would return at once. The engine calls this once per
  // pass of a key loop; a front-end may feed keys into its buffer here.
  virtual bool KeyPressed() = 0;

  // Returns the next character. Called only after `KeyPressed` said true.
  virtual std::uint8_t ReadKey() = 0;
};

// One key as the BIOS stores it: the character and the key's scan code.
using KeyStroke = pc::KeyStroke;

// The BIOS type-ahead buffer: up to 15 keys wait to be read; a key typed into a
// full buffer is dropped. Front-ends push keys; the engine reads characters.
class TypeAheadBuffer : public Keyboard {
 public:
  static constexpr std::size_t kCapacity = 15;

  // Stores one key; false (and nothing stored) when the buffer is full.
  bool Push(KeyStroke key);
  // A plain character, or an extended key (0, then `scan`).
  bool PushChar(std::uint8_t ch) { return Push({ch, 0}); }
  bool PushExtended(std::uint8_t scan) { return Push({0, scan}); }

  // No key stored and no second half of an extended key pending.
  bool Empty() const { return count_ == 0 && !pending_scan_; }
  std::size_t size() const { return count_; }

  bool KeyPressed() override { return !Empty(); }
  std::uint8_t ReadKey() override;

 private:
  std::array<KeyStroke, kCapacity> keys_{};
  std::size_t head_ = 0;
  std::size_t count_ = 0;
  bool pending_scan_ = false;
  std::uint8_t scan_ = 0;
};

}  // namespace moonform::platform
