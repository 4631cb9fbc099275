// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <SDL_events.h>

#include <cstdint>

#include "keyboard/pc_keyboard.h"
#include "window/key_translation.h"

namespace moonform::window {

// The window's key events made into the PC's: SDL's key-down, key-up, text
// input and focus events in, key strokes into the `PcKeyboard` out, and the
// window's own keys (Alt+Enter, F12, Ctrl+F12) handed back for the window to
// carry out. Pure, as the terminal's `KeyDecoder` is: it calls no SDL
// function and owns no window, so tests hand it events directly.
//
// A key-down that types is pressed with no strokes at once (it takes the
// repeat over), and its characters come with the text input that follows it;
// the system's own repeats are dropped, as the keyboard repeats. At the text
// screen the keys are no longer the show's: any key but the window's own and
// the shift keys and locks alone ends the text screen's wait
// (`key_pressed`).
class KeyEvents {
 public:
  explicit KeyEvents(keyboard::PcKeyboard& keyboard) : keyboard_(keyboard) {}

  // The show has left graphics: keys wait for the text screen from now on.
  void EnterTextMode() { text_mode_ = true; }

  // A key-down at `now`. Returns what the window does about it itself:
  // `kToggleFullscreen`, `kScreenshot` or `kRecordVideo`, else `kNone`.
  WindowKey::Action KeyDown(const SDL_KeyboardEvent& event, std::int64_t now);
  void KeyUp(const SDL_KeyboardEvent& event);
  // The UTF-8 text that SDL sends after a key-down.
  void Text(const char* text, std::int64_t now);
  // The window lost the focus: no key-up will come for the keys held now.
  void FocusLost();

  // At the text screen: a key was pressed since `ClearKeyPressed`.
  bool key_pressed() const { return key_pressed_; }
  void ClearKeyPressed() { key_pressed_ = false; }

 private:
  keyboard::PcKeyboard& keyboard_;
  bool text_mode_ = false;
  bool key_pressed_ = false;
  // The key whose text input is awaited: the last key-down that may type, as
  // SDL sends a key's characters as a separate event right after it.
  bool awaiting_text_ = false;
  int text_key_ = 0;
  bool text_key_down_ = false;
};

}  // namespace moonform::window
