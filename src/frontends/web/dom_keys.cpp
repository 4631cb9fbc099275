// SPDX-License-Identifier: GPL-2.0-or-later
#include "web/dom_keys.h"

#include <functional>
#include <optional>

#include "pc/cp437.h"
#include "pc/keys.h"

namespace moonform::web {
namespace {

// The keys that type one PC key stroke, whatever the modifiers: the page's
// key value, the PC's key.
struct PcKey {
  std::string_view key;
  pc::KeyStroke stroke;
};
constexpr PcKey kPlainKeys[] = {
    {"Enter", pc::kEnter},          // Enter and keypad Enter
    {"Backspace", pc::kBackspace},  // Backspace
    {"Tab", pc::kTab},              // Tab
    {"Escape", pc::kEsc},           // Esc
    {"Esc", pc::kEsc},              // Esc, as older browsers name it
};

// The extended keys, after Ctrl+Break.
constexpr PcKey kExtendedKeys[] = {
    {"ArrowUp", pc::kUp},          // Up
    {"ArrowDown", pc::kDown},      // Down
    {"ArrowLeft", pc::kLeft},      // Left
    {"ArrowRight", pc::kRight},    // Right
    {"Home", pc::kHome},           // Home
    {"End", pc::kEnd},             // End
    {"PageUp", pc::kPgUp},         // PgUp
    {"PageDown", pc::kPgDn},       // PgDn
    {"Insert", pc::kIns},          // Ins
    {"Delete", pc::kDel},          // Del
    {"F1", pc::FunctionKey(1)},    // F1
    {"F2", pc::FunctionKey(2)},    // F2
    {"F3", pc::FunctionKey(3)},    // F3
    {"F4", pc::FunctionKey(4)},    // F4
    {"F5", pc::FunctionKey(5)},    // F5
    {"F6", pc::FunctionKey(6)},    // F6
    {"F7", pc::FunctionKey(7)},    // F7
    {"F8", pc::FunctionKey(8)},    // F8
    {"F9", pc::FunctionKey(9)},    // F9
    {"F10", pc::FunctionKey(10)},  // F10
};

// The letter a..z the key stands for, or 0: the key value when it is a Latin
// letter, else the letter printed at that place of a PC keyboard ("KeyQ").
char KeyLetter(std::string_view key, std::string_view code) {
  if (key.size() == 1 && pc::LetterIndex(key[0]) >= 0) {
    return static_cast<char>('a' + pc::LetterIndex(key[0]));
  }
  if (code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z') {
    return static_cast<char>(code[3] - 'A' + 'a');
  }
  return 0;
}

// The one character of a key value, or nothing when the value is a name
// ("Shift", "Dead") or several characters.
std::optional<char32_t> SingleCharacter(std::string_view key) {
  if (key.empty()) return std::nullopt;
  std::size_t pos = 0;
  const char32_t c = pc::DecodeUtf8(key, pos);
  if (pos != key.size() || c == U'\uFFFD') return std::nullopt;
  return c;
}

}  // namespace

std::vector<platform::KeyStroke> TranslateDomKeyDown(const DomKeyDown& event) {
  if (event.meta) return {};
  // AltGr types the layout's characters; it makes no Ctrl or Alt key even
  // where the system reports it as both.
  const bool ctrl = event.ctrl && !event.alt_graph;
  const bool alt = event.alt && !event.alt_graph;

  for (const PcKey& k : kPlainKeys) {
    if (event.key == k.key) return {k.stroke};
  }
  if (ctrl && (event.key == "Pause" || event.key == "Cancel")) return {pc::kCtrlBreak};
  for (const PcKey& k : kExtendedKeys) {
    if (event.key == k.key) return {k.stroke};
  }
  if (alt || ctrl) {
    const char letter = KeyLetter(event.key, event.code);
    if (letter == 0) return {};
    const int index = letter - 'a';
    return {alt ? pc::AltLetter(index) : pc::CtrlLetter(index)};
  }
  const auto c = SingleCharacter(event.key);
  if (!c) return {};
  const auto byte = pc::UnicodeToCp437(*c);
  if (!byte) return {};
  return {{*byte, 0}};
}

int DomKeyId(std::string_view code, std::string_view key) {
  const std::string_view name = code.empty() ? key : code;
  return static_cast<int>(std::hash<std::string_view>{}(name)&0x7FFFFFFF);
}

}  // namespace moonform::web
