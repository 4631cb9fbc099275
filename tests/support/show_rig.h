// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// A whole show in one process over the test doubles: keys from a list, a
// display that counts frames, files kept in memory, a fixed seed.

#include <cstdint>
#include <utility>
#include <vector>

#include "flow/show.h"
#include "form/form.h"
#include "platform/clock.h"
#include "support/fakes.h"

namespace moonform::testing {

struct ShowRig {
  explicit ShowRig(std::vector<std::uint8_t> keys = {}) : keyboard(std::move(keys)) {}

  TestDisplay display;
  ScriptedKeyboard keyboard;
  NullConsole console;
  platform::VirtualClock clock;
  MemoryFileSystem files;
  // Plays the show from its start until a frame boundary finds every key
  // read (the show would wait for more from then on); false when the show
  // ended first.
  bool PlayUntilTheKeysAreRead() {
    struct KeysRead {};
    display.on_frame = [this](TestDisplay&) {
      if (keyboard.next == keyboard.keys.size()) throw KeysRead{};
    };
    try {
      show.StartUp();
      show.MenuLoop();
    } catch (const KeysRead&) {
      display.on_frame = nullptr;
      return true;
    }
    display.on_frame = nullptr;
    return false;
  }

  Show show{Platform{display, keyboard, console, clock, files}, ShowOptions{7, BuiltinForm()}};
};

}  // namespace moonform::testing
