// SPDX-License-Identifier: GPL-2.0-or-later
#include "web/dom_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace moonform::web {
namespace {

struct Case {
  const char* name;
  DomKeyDown event;
  // The characters the show reads, one per read: an extended key is 0 and
  // then its scan code.
  std::vector<int> reads;
};

DomKeyDown Key(std::string_view key, std::string_view code) {
  return {key, code};
}
DomKeyDown Ctrl(std::string_view key, std::string_view code) {
  DomKeyDown e{key, code};
  e.ctrl = true;
  return e;
}
DomKeyDown Alt(std::string_view key, std::string_view code) {
  DomKeyDown e{key, code};
  e.alt = true;
  return e;
}

const std::vector<Case> kCases = {
    // The keys with a character of their own.
    {"enter", Key("Enter", "Enter"), {13}},
    {"keypad_enter", Key("Enter", "NumpadEnter"), {13}},
    {"backspace", Key("Backspace", "Backspace"), {8}},
    {"tab", Key("Tab", "Tab"), {9}},
    {"escape", Key("Escape", "Escape"), {27}},
    // The extended keys: 0, then the scan code.
    {"up", Key("ArrowUp", "ArrowUp"), {0, 72}},
    {"down", Key("ArrowDown", "ArrowDown"), {0, 80}},
    {"left", Key("ArrowLeft", "ArrowLeft"), {0, 75}},
    {"right", Key("ArrowRight", "ArrowRight"), {0, 77}},
    {"home", Key("Home", "Home"), {0, 71}},
    {"end", Key("End", "End"), {0, 79}},
    {"page_up", Key("PageUp", "PageUp"), {0, 73}},
    {"page_down", Key("PageDown", "PageDown"), {0, 81}},
    {"insert", Key("Insert", "Insert"), {0, 82}},
    {"delete", Key("Delete", "Delete"), {0, 83}},
    {"f1", Key("F1", "F1"), {0, 59}},
    {"f10", Key("F10", "F10"), {0, 68}},
    {"f11_is_the_browsers", Key("F11", "F11"), {}},
    // The keypad with Num Lock off names the navigation keys; with it on it
    // types digits.
    {"keypad_8_without_num_lock", Key("ArrowUp", "Numpad8"), {0, 72}},
    {"keypad_8_with_num_lock", Key("8", "Numpad8"), {'8'}},
    // Printable characters come from the key value, in code page 437.
    {"letter", Key("a", "KeyA"), {'a'}},
    {"capital", Key("N", "KeyN"), {'N'}},
    {"space", Key(" ", "Space"), {' '}},
    {"comma", Key(",", "Comma"), {','}},
    {"u_umlaut", Key("\xC3\xBC", "BracketLeft"), {0x81}},
    {"one_half", Key("\xC2\xBD", "Backquote"), {0xAB}},
    {"euro_sign_is_not_in_cp437", Key("\xE2\x82\xAC", "KeyE"), {}},
    // Names of keys that type nothing.
    {"shift", Key("Shift", "ShiftLeft"), {}},
    {"dead_key", Key("Dead", "BracketRight"), {}},
    {"unidentified", Key("Unidentified", ""), {}},
    // Ctrl+letter 1..26 and Ctrl+Break 3; Ctrl with anything else types
    // nothing.
    {"ctrl_a", Ctrl("a", "KeyA"), {1}},
    {"ctrl_shift_z", Ctrl("Z", "KeyZ"), {26}},
    {"ctrl_c", Ctrl("c", "KeyC"), {3}},
    {"ctrl_break", Ctrl("Cancel", "Pause"), {3}},
    {"ctrl_digit", Ctrl("1", "Digit1"), {}},
    {"ctrl_arrow_is_the_arrow", Ctrl("ArrowDown", "ArrowDown"), {0, 80}},
    {"ctrl_enter_is_enter", Ctrl("Enter", "Enter"), {13}},
    // Alt+letter: 0 and the letter's scan code.
    {"alt_x", Alt("x", "KeyX"), {0, 45}},
    {"alt_q", Alt("q", "KeyQ"), {0, 16}},
    // A layout whose letters aren't Latin, or a system that gives Alt+letter
    // a character of its own: the letter at that place of a PC keyboard.
    {"ctrl_cyrillic_es", Ctrl("\xD1\x81", "KeyC"), {3}},
    {"alt_letter_as_option_character", Alt("\xE2\x89\x88", "KeyX"), {0, 45}},
    {"alt_digit", Alt("1", "Digit1"), {}},
};

std::vector<int> Reads(const std::vector<platform::KeyStroke>& strokes) {
  std::vector<int> out;
  for (const platform::KeyStroke& k : strokes) {
    out.push_back(k.ch);
    if (k.ch == 0) out.push_back(k.scan);
  }
  return out;
}

TEST(DomKeys, TranslatesKeyDownsAsTheBios) {
  for (const Case& c : kCases) {
    EXPECT_EQ(Reads(TranslateDomKeyDown(c.event)), c.reads) << c.name;
  }
}

// AltGr types the layout's characters, also where the system reports it as
// Ctrl and Alt held together.
TEST(DomKeys, AltGraphTypesTheCharacter) {
  DomKeyDown at{"@", "KeyQ"};
  at.alt_graph = true;
  EXPECT_EQ(Reads(TranslateDomKeyDown(at)), std::vector<int>{'@'});
  at.ctrl = true;
  at.alt = true;
  EXPECT_EQ(Reads(TranslateDomKeyDown(at)), std::vector<int>{'@'});
}

// The Meta key's combinations are the system's and the browser's.
TEST(DomKeys, MetaKeysTypeNothing) {
  DomKeyDown copy{"c", "KeyC"};
  copy.meta = true;
  EXPECT_TRUE(TranslateDomKeyDown(copy).empty());
}

TEST(DomKeys, KeyIdNamesThePhysicalKey) {
  // Shift changes the key value between down and up; the id stays.
  EXPECT_EQ(DomKeyId("KeyA", "a"), DomKeyId("KeyA", "A"));
  EXPECT_NE(DomKeyId("KeyA", "a"), DomKeyId("KeyB", "a"));
  EXPECT_NE(DomKeyId("Enter", "Enter"), DomKeyId("NumpadEnter", "Enter"));
  // Without a code the key value names it.
  EXPECT_NE(DomKeyId("", "a"), DomKeyId("", "b"));
  EXPECT_GE(DomKeyId("", "x"), 0);
}

}  // namespace
}  // namespace moonform::web
