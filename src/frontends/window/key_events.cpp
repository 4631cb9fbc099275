// SPDX-License-Identifier: GPL-2.0-or-later
#include "window/key_events.h"

#include <vector>

namespace moonform::window {

WindowKey::Action KeyEvents::KeyDown(const SDL_KeyboardEvent& event, std::int64_t now) {
  if (event.repeat) {
    // The system's repeat: the show's repeat is made here. Its text, which
    // follows, is the system's repeat too.
    awaiting_text_ = false;
    return WindowKey::Action::kNone;
  }
  const int key = event.keysym.scancode;
  const WindowKey translated =
      TranslateKeyDown(event.keysym.scancode, event.keysym.sym, event.keysym.mod);
  awaiting_text_ = false;
  switch (translated.action) {
    case WindowKey::Action::kToggleFullscreen:
    case WindowKey::Action::kScreenshot:
    // A video stops or starts at the text screen as anywhere else.
    case WindowKey::Action::kRecordVideo:
      return translated.action;
    case WindowKey::Action::kStroke:
    case WindowKey::Action::kNone:
      break;
  }
  if (text_mode_) {
    // Any key but the window's own ends the wait at the text screen; the
    // shift keys and locks alone, which put nothing in the PC's buffer, don't.
    const bool shift_or_lock = (key >= SDL_SCANCODE_LCTRL && key <= SDL_SCANCODE_RGUI) ||
                               key == SDL_SCANCODE_CAPSLOCK || key == SDL_SCANCODE_NUMLOCKCLEAR ||
                               key == SDL_SCANCODE_SCROLLLOCK;
    if (!shift_or_lock) key_pressed_ = true;
  } else if (translated.action == WindowKey::Action::kStroke) {
    keyboard_.Press(key, {translated.stroke}, now);
  } else {
    // A key of its own, even one that types nothing (Shift), takes the
    // repeat over as on a PC; its characters, if any, follow as text.
    keyboard_.Press(key, {}, now);
    awaiting_text_ = translated.types_text;
    text_key_ = key;
    text_key_down_ = true;
  }
  return WindowKey::Action::kNone;
}

void KeyEvents::Text(const char* text, std::int64_t now) {
  if (!awaiting_text_ || text_mode_) return;
  awaiting_text_ = false;
  std::vector<platform::KeyStroke> strokes;
  for (const std::uint8_t ch : TextToCp437(text)) strokes.push_back({ch, 0});
  if (strokes.empty()) return;
  if (text_key_down_) {
    keyboard_.Press(text_key_, strokes, now);
  } else {
    keyboard_.Type(strokes);
  }
}

void KeyEvents::KeyUp(const SDL_KeyboardEvent& event) {
  keyboard_.Release(event.keysym.scancode);
  if (event.keysym.scancode == text_key_) text_key_down_ = false;
}

void KeyEvents::FocusLost() {
  keyboard_.ReleaseAll();
  awaiting_text_ = false;
}

}  // namespace moonform::window
