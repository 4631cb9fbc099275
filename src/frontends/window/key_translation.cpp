// SPDX-License-Identifier: GPL-2.0-or-later
#include "window/key_translation.h"

#include "pc/cp437.h"
#include "pc/keys.h"

namespace moonform::window {
namespace {

WindowKey Stroke(std::uint8_t ch, std::uint8_t scan) {
  return {WindowKey::Action::kStroke, {ch, scan}, false};
}
WindowKey Extended(std::uint8_t scan) {
  return Stroke(0, scan);
}

using pc::scan::kLetter;

// The extended keys: SDL key, then the PC scan code that follows the 0.
struct ExtendedKey {
  SDL_Keycode key;
  std::uint8_t scan;
};
constexpr ExtendedKey kExtendedKeys[] = {
    {SDLK_UP, pc::scan::kUp},       {SDLK_DOWN, pc::scan::kDown},     {SDLK_LEFT, pc::scan::kLeft},
    {SDLK_RIGHT, pc::scan::kRight}, {SDLK_HOME, pc::scan::kHome},     {SDLK_END, pc::scan::kEnd},
    {SDLK_PAGEUP, pc::scan::kPgUp}, {SDLK_PAGEDOWN, pc::scan::kPgDn}, {SDLK_INSERT, pc::scan::kIns},
    {SDLK_DELETE, pc::scan::kDel},  {SDLK_F1, pc::scan::kF1},         {SDLK_F2, pc::scan::kF1 + 1},
    {SDLK_F3, pc::scan::kF1 + 2},   {SDLK_F4, pc::scan::kF1 + 3},     {SDLK_F5, pc::scan::kF1 + 4},
    {SDLK_F6, pc::scan::kF1 + 5},   {SDLK_F7, pc::scan::kF1 + 6},     {SDLK_F8, pc::scan::kF1 + 7},
    {SDLK_F9, pc::scan::kF1 + 8},   {SDLK_F10, pc::scan::kF1 + 9},
};

// The keypad's keys while Num Lock is off: the navigation keys they are
// labelled with.
constexpr ExtendedKey kKeypadNavigation[] = {
    {SDLK_KP_8, pc::scan::kUp},       {SDLK_KP_2, pc::scan::kDown}, {SDLK_KP_4, pc::scan::kLeft},
    {SDLK_KP_6, pc::scan::kRight},    {SDLK_KP_7, pc::scan::kHome}, {SDLK_KP_1, pc::scan::kEnd},
    {SDLK_KP_9, pc::scan::kPgUp},     {SDLK_KP_3, pc::scan::kPgDn}, {SDLK_KP_0, pc::scan::kIns},
    {SDLK_KP_PERIOD, pc::scan::kDel},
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

std::uint8_t LetterScanCode(char letter) {
  if (letter >= 'A' && letter <= 'Z') letter = static_cast<char>(letter - 'A' + 'a');
  if (letter < 'a' || letter > 'z') return 0;
  return kLetter[letter - 'a'];
}

WindowKey TranslateKeyDown(SDL_Scancode scancode, SDL_Keycode key, std::uint16_t modifiers) {
  const bool alt_gr = (modifiers & KMOD_RALT) != 0;
  const bool alt = (modifiers & KMOD_LALT) != 0;
  const bool ctrl = (modifiers & KMOD_CTRL) != 0 && !alt_gr;
  const bool num_lock = (modifiers & KMOD_NUM) != 0;

  if (key == SDLK_RETURN || key == SDLK_KP_ENTER) {
    if (modifiers & KMOD_ALT) return {WindowKey::Action::kToggleFullscreen, {}, false};
    return Stroke(13, 28);
  }
  if (key == SDLK_F12) {
    return {ctrl ? WindowKey::Action::kRecordVideo : WindowKey::Action::kScreenshot, {}, false};
  }
  if (key == SDLK_BACKSPACE) return Stroke(8, 14);
  if (key == SDLK_TAB) return Stroke(9, 15);
  if (key == SDLK_ESCAPE) return Stroke(27, 1);
  if (key == SDLK_PAUSE && ctrl) return Stroke(3, 70);  // Ctrl+Break
  for (const ExtendedKey& e : kExtendedKeys) {
    if (key == e.key) return Extended(e.scan);
  }
  if (!num_lock) {
    for (const ExtendedKey& e : kKeypadNavigation) {
      if (key == e.key) return Extended(e.scan);
    }
  }
  if (const char letter = KeyLetter(scancode, key); letter != 0 && (alt || ctrl)) {
    if (alt) return Extended(LetterScanCode(letter));
    return Stroke(static_cast<std::uint8_t>(letter - 'a' + 1), LetterScanCode(letter));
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
