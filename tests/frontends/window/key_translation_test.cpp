// SPDX-License-Identifier: GPL-2.0-or-later
#include "window/key_translation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keyboard.h"

namespace moonform::window {
namespace {

using Chars = std::vector<int>;

// What the show reads, one character a read, after one key-down.
Chars Read(const WindowKey& key) {
  // Going through the type-ahead buffer splits an extended key as the show would see it: Up is one
  // stroke but two reads, 0 and then 72.
  platform::TypeAheadBuffer buffer;
  // Other actions push nothing, so the result is then empty, the same as for a key that delivers
  // no stroke.
  if (key.action == WindowKey::Action::kStroke) buffer.Push(key.stroke);
  Chars read;
  while (buffer.KeyPressed()) read.push_back(buffer.ReadKey());
  return read;
}

// One key-down and its expected outcome. An empty `read` with `types_text` true means the
// character is left to the text event; an empty `read` with `types_text` false means the key is
// swallowed. No case has both a stroke and text, which would give the show the key twice.
struct KeyCase {
  const char* name;
  // The key's place on the keyboard. It decides the letter when the layout's own isn't Latin:
  // 0x0441 at the place of C with Ctrl still reads 3.
  SDL_Scancode scancode;
  // The layout's key. A Latin letter here wins over the place: SDLK_z at the place of Y with Ctrl
  // reads 26, not 25.
  SDL_Keycode key;
  // SDL keeps left and right apart, and the cases rely on it: KMOD_LALT+Q reads 0, 16, while
  // KMOD_RALT+Q is AltGr and leaves the character to the text event.
  std::uint16_t modifiers;
  Chars read;
  bool types_text;
};

constexpr std::uint16_t kNone = KMOD_NONE;
// Num Lock arrives as a modifier bit, so it alone separates keypad 8 as Up (0, 72) from keypad 8
// as a typed digit.
constexpr std::uint16_t kNum = KMOD_NUM;

// Where modifiers meet, left Alt wins over Ctrl (Ctrl+Alt+P reads 0, 25), AltGr cancels Ctrl, and
// Shift changes neither Ctrl nor Alt letters.
const KeyCase kKeyCases[] = {
    {"Enter", SDL_SCANCODE_RETURN, SDLK_RETURN, kNone, {13}, false},
    {"keypad Enter", SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, kNum, {13}, false},
    {"Shift+Enter", SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LSHIFT, {13}, false},
    {"Backspace", SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, kNone, {8}, false},
    {"Tab", SDL_SCANCODE_TAB, SDLK_TAB, kNone, {9}, false},
    {"Esc", SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, kNone, {27}, false},
    {"Up", SDL_SCANCODE_UP, SDLK_UP, kNone, {0, 72}, false},
    {"Down", SDL_SCANCODE_DOWN, SDLK_DOWN, kNone, {0, 80}, false},
    {"Left", SDL_SCANCODE_LEFT, SDLK_LEFT, kNone, {0, 75}, false},
    {"Right", SDL_SCANCODE_RIGHT, SDLK_RIGHT, kNone, {0, 77}, false},
    {"Home", SDL_SCANCODE_HOME, SDLK_HOME, kNone, {0, 71}, false},
    {"End", SDL_SCANCODE_END, SDLK_END, kNone, {0, 79}, false},
    {"PgUp", SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, kNone, {0, 73}, false},
    {"PgDn", SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, kNone, {0, 81}, false},
    {"Ins", SDL_SCANCODE_INSERT, SDLK_INSERT, kNone, {0, 82}, false},
    {"Del", SDL_SCANCODE_DELETE, SDLK_DELETE, kNone, {0, 83}, false},
    {"F1", SDL_SCANCODE_F1, SDLK_F1, kNone, {0, 59}, false},
    {"F5", SDL_SCANCODE_F5, SDLK_F5, kNone, {0, 63}, false},
    {"F10", SDL_SCANCODE_F10, SDLK_F10, kNone, {0, 68}, false},
    {"F11 is no BIOS key", SDL_SCANCODE_F11, SDLK_F11, kNone, {}, true},
    {"Ctrl+A", SDL_SCANCODE_A, SDLK_a, KMOD_LCTRL, {1}, false},
    {"Ctrl+C", SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL, {3}, false},
    {"right Ctrl+Shift+C", SDL_SCANCODE_C, SDLK_c, KMOD_RCTRL | KMOD_LSHIFT, {3}, false},
    {"Ctrl+Z", SDL_SCANCODE_Z, SDLK_z, KMOD_LCTRL, {26}, false},
    {"Ctrl+Break", SDL_SCANCODE_PAUSE, SDLK_PAUSE, KMOD_LCTRL, {3}, false},
    {"Pause alone", SDL_SCANCODE_PAUSE, SDLK_PAUSE, kNone, {}, true},
    {"Ctrl+Z on a German layout (Z where Y is)", SDL_SCANCODE_Y, SDLK_z, KMOD_LCTRL, {26}, false},
    {"Ctrl+C on a Russian layout", SDL_SCANCODE_C, 0x0441, KMOD_LCTRL, {3}, false},
    {"Alt+A", SDL_SCANCODE_A, SDLK_a, KMOD_LALT, {0, 30}, false},
    {"Alt+X", SDL_SCANCODE_X, SDLK_x, KMOD_LALT, {0, 45}, false},
    {"Alt+Shift+M", SDL_SCANCODE_M, SDLK_m, KMOD_LALT | KMOD_LSHIFT, {0, 50}, false},
    {"Alt+Q", SDL_SCANCODE_Q, SDLK_q, KMOD_LALT, {0, 16}, false},
    {"Ctrl+Alt+P is Alt+P", SDL_SCANCODE_P, SDLK_p, KMOD_LALT | KMOD_LCTRL, {0, 25}, false},
    {"a: its character comes as text", SDL_SCANCODE_A, SDLK_a, kNone, {}, true},
    {"Shift+a", SDL_SCANCODE_A, SDLK_a, KMOD_LSHIFT, {}, true},
    {"Ctrl+1 types nothing", SDL_SCANCODE_1, SDLK_1, KMOD_LCTRL, {}, false},
    {"Alt+1 types nothing", SDL_SCANCODE_1, SDLK_1, KMOD_LALT, {}, false},
    {"AltGr+Q types the layout's character", SDL_SCANCODE_Q, SDLK_q, KMOD_RALT, {}, true},
    {"Ctrl+AltGr+Q (AltGr as Windows reports it)",
     SDL_SCANCODE_Q,
     SDLK_q,
     KMOD_LCTRL | KMOD_RALT,
     {},
     true},
    {"keypad 8 without Num Lock is Up", SDL_SCANCODE_KP_8, SDLK_KP_8, kNone, {0, 72}, false},
    {"keypad 3 without Num Lock is PgDn", SDL_SCANCODE_KP_3, SDLK_KP_3, kNone, {0, 81}, false},
    {"keypad . without Num Lock is Del",
     SDL_SCANCODE_KP_PERIOD,
     SDLK_KP_PERIOD,
     kNone,
     {0, 83},
     false},
    {"keypad 8 with Num Lock types 8", SDL_SCANCODE_KP_8, SDLK_KP_8, kNum, {}, true},
    {"Space comes as text", SDL_SCANCODE_SPACE, SDLK_SPACE, kNone, {}, true},
};

TEST(TranslateKeyDown, DeliversWhatTheBiosDelivers) {
  for (const KeyCase& c : kKeyCases) {
    SCOPED_TRACE(c.name);
    const WindowKey key = TranslateKeyDown(c.scancode, c.key, c.modifiers);
    // Read() gives an empty list for a window action too, so without these two checks a toggle or
    // screenshot could pass for a key that types nothing.
    EXPECT_NE(key.action, WindowKey::Action::kToggleFullscreen);
    EXPECT_NE(key.action, WindowKey::Action::kScreenshot);
    EXPECT_EQ(Read(key), c.read);
    // Tells apart keys that read alike: F11 and Ctrl+1 both give an empty list, but only F11
    // leaves text allowed.
    EXPECT_EQ(key.types_text, c.types_text);
  }
}

// Either Alt makes Enter the window's key, although right Alt counts as AltGr with letters. For
// F12, Ctrl chooses the video, but Ctrl together with right Alt is AltGr again and gives the
// screenshot.
TEST(TranslateKeyDown, KeepsTheWindowsOwnKeysFromTheShow) {
  const struct {
    const char* name;
    SDL_Scancode scancode;
    SDL_Keycode key;
    std::uint16_t modifiers;
    WindowKey::Action action;
  } cases[] = {
      {"Alt+Enter", SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT,
       WindowKey::Action::kToggleFullscreen},
      {"right Alt+Enter", SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_RALT,
       WindowKey::Action::kToggleFullscreen},
      {"Alt+keypad Enter", SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, KMOD_LALT,
       WindowKey::Action::kToggleFullscreen},
      {"F12", SDL_SCANCODE_F12, SDLK_F12, kNone, WindowKey::Action::kScreenshot},
      {"Shift+F12", SDL_SCANCODE_F12, SDLK_F12, KMOD_LSHIFT, WindowKey::Action::kScreenshot},
      {"Ctrl+F12", SDL_SCANCODE_F12, SDLK_F12, KMOD_LCTRL, WindowKey::Action::kRecordVideo},
      {"AltGr+F12", SDL_SCANCODE_F12, SDLK_F12, KMOD_RALT | KMOD_LCTRL,
       WindowKey::Action::kScreenshot},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const WindowKey key = TranslateKeyDown(c.scancode, c.key, c.modifiers);
    EXPECT_EQ(key.action, c.action);
    // The window's keys must also hold back any text that follows, or the show could still receive
    // a character from them.
    EXPECT_FALSE(key.types_text);
  }
}

// Each character is converted by itself: one the code page lacks drops out without ending the
// text, so x, euro sign, y gives x and y. Control characters drop out as well; Esc, for one,
// already reaches the show as a stroke from its key-down.
TEST(TextToCp437, KeepsWhatTheCodePageHasAndDropsTheRest) {
  const struct {
    const char* name;
    // Written as bytes, as several make one character: C3 A9 is U+00E9 and becomes the single byte
    // 0x82. A lone C3 lacks its second byte and yields nothing.
    std::string utf8;
    std::vector<std::uint8_t> read;
  } cases[] = {
      {"a letter", "a", {'a'}},
      {"a capital", "H", {'H'}},
      {"a blank", " ", {' '}},
      {"punctuation", "@~", {'@', '~'}},
      {"an accented letter", "\xC3\xA9", {0x82}},          // é
      {"a German sharp s", "\xC3\x9F", {0xE1}},            // ß
      {"one half", "\xC2\xBD", {0xAB}},                    // ½
      {"the euro sign is not in it", "\xE2\x82\xAC", {}},  // €
      {"a kana is not in it", "\xE3\x81\x82", {}},
      {"a pair, one kept",
       "x\xE2\x82\xAC"
       "y",
       {'x', 'y'}},
      {"control characters are not text", "\x01\x1B\x7F", {}},
      {"malformed UTF-8", "\xC3", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TextToCp437(c.utf8), c.read);
  }
}

}  // namespace
}  // namespace moonform::window
