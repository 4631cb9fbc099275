// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <SDL_keyboard.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/keyboard.h"

namespace moonform::window {

// What one key-down of the window means.
struct WindowKey {
  enum class Action {
    kNone,              // nothing of its own; a printable key's text may follow
    kStroke,            // `stroke` goes to the show
    kToggleFullscreen,  // Alt+Enter: the window's own key, not the show's
    kScreenshot,        // F12: the window's own key, not the show's
    kRecordVideo,       // Ctrl+F12: starts or stops a video, the window's own
  };
  Action action = Action::kNone;
  platform::KeyStroke stroke;
  // Whether the text input that follows this key-down (if any) is typed. It
  // is not when the key stood for something else (Enter, Ctrl+C, Alt+X, ...)
  // or was held with Ctrl or left Alt, which type no characters on a PC.
  bool types_text = true;

  friend bool operator==(const WindowKey&, const WindowKey&) = default;
};

// Translates a key-down into what the PC BIOS would deliver for it:
//   Enter and keypad Enter 13, Backspace 8, Tab 9, Esc 27;
//   Up 0+72, Down 0+80, Left 0+75, Right 0+77, Home 0+71, End 0+79,
//   PgUp 0+73, PgDn 0+81, Ins 0+82, Del 0+83, F1..F10 0+59..68, and the
//   keypad's navigation keys the same while Num Lock is off;
//   Ctrl+A..Z 1..26 and Ctrl+Break 3; left Alt+letter 0 + the letter's scan
//   code.
// Letters are taken from the layout (`key`), or from the key's position
// (`scancode`) when the layout's letter is not a Latin one. Right Alt is
// taken as AltGr: it types the layout's characters and makes no Alt+letter
// (nor, held with Ctrl, a Ctrl+letter). Printable characters come from the
// text input that follows the key-down, see `TextToCp437`.
WindowKey TranslateKeyDown(SDL_Scancode scancode, SDL_Keycode key, std::uint16_t modifiers);

// The code-page-437 characters of one text-input event (UTF-8); characters
// the code page lacks, and control characters, are dropped.
std::vector<std::uint8_t> TextToCp437(std::string_view utf8);

}  // namespace moonform::window
