// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string_view>

#include "platform/keyboard.h"

namespace moonform::keyboard {

// What to press, in a few words, for what the show reads keys for: the live
// front-ends show it beside the picture (the window's title, a terminal's
// spare row or title). Plain ASCII, so it reads on any terminal. Empty when
// the show reads no keys.
constexpr std::string_view KeyHint(platform::KeyUse use) {
  switch (use) {
    case platform::KeyUse::kMenu:
      return "Up/Down to choose, Enter to select";
    case platform::KeyUse::kAnswer:
      return "type your answer, Backspace to correct, Enter when done";
    case platform::KeyUse::kNone:
      break;
  }
  return "";
}

// The window's hint once the show is over and its text screen stays.
inline constexpr std::string_view kCloseHint = "press a key to close";

// The terminal's way out, named beside every hint there.
inline constexpr std::string_view kTerminalQuitHint = "Ctrl-\\ to quit";

}  // namespace moonform::keyboard
