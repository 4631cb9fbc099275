#include "window/key_translation.h"

#include "common/cp437.h"
#include "common/pc_keys.h"

namespace moonform::frontends {
namespace {

WindowKey Stroke(std::uint8_t ch, std::uint8_t scan) {
  return {WindowKey::Action::kStroke, {ch, scan}, false};
}
WindowKey Extended(std::uint8_t scan) {
  return Stroke(0, scan);
}

using pc_keys::kLetterScan;

// The extended keys: SDL key, then the PC scan code that follows the 0.
struct ExtendedKey {
  SDL_Keycode key;
  std::uint8_t scan;
};
constexpr ExtendedKey kExtendedKeys[] = {
    {SDLK_UP, 72},  {SDLK_DOWN, 80},   {SDLK_LEFT, 75},     {SDLK_RIGHT, 77},  {SDLK_HOME, 71},
    {SDLK_END, 79}, {SDLK_PAGEUP, 73}, {SDLK_PAGEDOWN, 81}, {SDLK_INSERT, 82}, {SDLK_DELETE, 83},
    {SDLK_F1, 59},  {SDLK_F2, 60},     {SDLK_F3, 61},       {SDLK_F4, 62},     {SDLK_F5, 63},
    {SDLK_F6, 64},  {SDLK_F7, 65},     {SDLK_F8, 66},       {SDLK_F9, 67},     {SDLK_F10, 68},
};

// The keypad's keys while Num Lock is off: the navigation keys they are
// labelled with.
constexpr ExtendedKey kKeypadNavigation[] = {
    {SDLK_KP_8, 72}, {SDLK_KP_2, 80}, {SDLK_KP_4, 75}, {SDLK_KP_6, 77}, {SDLK_KP_7, 71},
    {SDLK_KP_1, 79}, {SDLK_KP_9, 73}, {SDLK_KP_3, 81}, {SDLK_KP_0, 82}, {SDLK_KP_PERIOD, 83},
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
  return kLetterScan[letter - 'a'];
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
  if (key == SDLK_F12) return {WindowKey::Action::kScreenshot, {}, false};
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
    if (const auto byte = UnicodeToCp437(DecodeUtf8(utf8, pos))) out.push_back(*byte);
  }
  return out;
}

}  // namespace moonform::frontends
