// SPDX-License-Identifier: GPL-2.0-or-later
#include "window/key_translation.h"

#include "pc/cp437.h"
#include "pc/keys.h"

namespace moonform::window {
namespace {

WindowKey Stroke(pc::KeyStroke key) {
  return {WindowKey::Action::kStroke, key, false};
}

// The keys that type one PC key stroke: SDL key, the PC's key.
struct PcKey {
  SDL_Keycode key;
  pc::KeyStroke stroke;
};
constexpr PcKey kPcKeys[] = {
    {SDLK_BACKSPACE, pc::kBackspace},  // Backspace
    {SDLK_TAB, pc::kTab},              // Tab
    {SDLK_ESCAPE, pc::kEsc},           // Esc
    {SDLK_UP, pc::kUp},                // Up
    {SDLK_DOWN, pc::kDown},            // Down
    {SDLK_LEFT, pc::kLeft},            // Left
    {SDLK_RIGHT, pc::kRight},          // Right
    {SDLK_HOME, pc::kHome},            // Home
    {SDLK_END, pc::kEnd},              // End
    {SDLK_PAGEUP, pc::kPgUp},          // PgUp
    {SDLK_PAGEDOWN, pc::kPgDn},        // PgDn
    {SDLK_INSERT, pc::kIns},           // Ins
    {SDLK_DELETE, pc::kDel},           // Del
    {SDLK_F1, pc::FunctionKey(1)},     // F1
    {SDLK_F2, pc::FunctionKey(2)},     // F2
    {SDLK_F3, pc::FunctionKey(3)},     // F3
    {SDLK_F4, pc::FunctionKey(4)},     // F4
    {SDLK_F5, pc::FunctionKey(5)},     // F5
    {SDLK_F6, pc::FunctionKey(6)},     // F6
    {SDLK_F7, pc::FunctionKey(7)},     // F7
    {SDLK_F8, pc::FunctionKey(8)},     // F8
    {SDLK_F9, pc::FunctionKey(9)},     // F9
    {SDLK_F10, pc::FunctionKey(10)},   // F10
};

// The keypad's keys while Num Lock is off: the navigation keys they are
// labelled with.
constexpr PcKey kKeypadNavigation[] = {
    {SDLK_KP_8, pc::kUp},        // Up
    {SDLK_KP_2, pc::kDown},      // Down
    {SDLK_KP_4, pc::kLeft},      // Left
    {SDLK_KP_6, pc::kRight},     // Right
    {SDLK_KP_7, pc::kHome},      // Home
    {SDLK_KP_1, pc::kEnd},       // End
    {SDLK_KP_9, pc::kPgUp},      // PgUp
    {SDLK_KP_3, pc::kPgDn},      // PgDn
    {SDLK_KP_0, pc::kIns},       // Ins
    {SDLK_KP_PERIOD, pc::kDel},  // Del
};

// The letter a..z a key stands for, or 0.
char KeyLetter(SDL_Scancode scancode, SDL_Keycode key) {
  if (key >= SDLK_a && key <= SDLK_z) return static_cast<char>(key);
  // A layout without Latin letters: the letter printed at that place on a
  // PC keyboard.
  if (key >= 128 && scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
    return static_cast<char>('a' + (scancode - SDL_SCANCODE_A));
  }
  return 0;
}

}  // namespace

WindowKey TranslateKeyDown(SDL_Scancode scancode, SDL_Keycode key, std::uint16_t modifiers) {
  const bool alt_gr = (modifiers & KMOD_RALT) != 0;
  const bool alt = (modifiers & KMOD_LALT) != 0;
  const bool ctrl = (modifiers & KMOD_CTRL) != 0 && !alt_gr;
  const bool num_lock = (modifiers & KMOD_NUM) != 0;

  if (key == SDLK_RETURN || key == SDLK_KP_ENTER) {
    if (modifiers & KMOD_ALT) return {WindowKey::Action::kToggleFullscreen, {}, false};
    return Stroke(pc::kEnter);
  }
  if (key == SDLK_F12) {
    return {ctrl ? WindowKey::Action::kRecordVideo : WindowKey::Action::kScreenshot, {}, false};
  }
  if (key == SDLK_PAUSE && ctrl) return Stroke(pc::kCtrlBreak);
  for (const PcKey& k : kPcKeys) {
    if (key == k.key) return Stroke(k.stroke);
  }
  if (!num_lock) {
    for (const PcKey& k : kKeypadNavigation) {
      if (key == k.key) return Stroke(k.stroke);
    }
  }
  if (const char letter = KeyLetter(scancode, key); letter != 0 && (alt || ctrl)) {
    const int index = pc::LetterIndex(letter);
    return Stroke(alt ? pc::AltLetter(index) : pc::CtrlLetter(index));
  }
  WindowKey none;
  none.types_text = !alt && !ctrl;
  return none;
}

std::vector<std::uint8_t> TextToCp437(std::string_view utf8) {
  std::vector<std::uint8_t> out;
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    if (const auto byte = pc::UnicodeToCp437(pc::DecodeUtf8(utf8, pos))) out.push_back(*byte);
  }
  return out;
}

}  // namespace moonform::window
