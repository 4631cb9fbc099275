// SPDX-License-Identifier: GPL-2.0-or-later
#include "web/dom_keys.h"

#include <functional>
#include <optional>

#include "pc/cp437.h"
#include "pc/keys.h"

namespace moonform::web {
namespace {

using pc::scan::kLetter;

// Keys that deliver one character and their scan code: the page's key value,
// the character, the scan code.
struct PlainKey {
  std::string_view key;
  std::uint8_t ch;
  std::uint8_t scan;
};
constexpr PlainKey kPlainKeys[] = {
    {"Enter", 13, 28},     // Enter and keypad Enter
    {"Backspace", 8, 14},  // Backspace
    {"Tab", 9, 15},        // Tab
    {"Escape", 27, 1},     // Esc
    {"Esc", 27, 1},        // Esc, as older browsers name it
};

// The extended keys: the page's key value, then the PC scan code that
// follows the 0.
struct ExtendedKey {
  std::string_view key;
  std::uint8_t scan;
};
constexpr ExtendedKey kExtendedKeys[] = {
    {"ArrowUp", pc::scan::kUp},        // Up
    {"ArrowDown", pc::scan::kDown},    // Down
    {"ArrowLeft", pc::scan::kLeft},    // Left
    {"ArrowRight", pc::scan::kRight},  // Right
    {"Home", pc::scan::kHome},         // Home
    {"End", pc::scan::kEnd},           // End
    {"PageUp", pc::scan::kPgUp},       // PgUp
    {"PageDown", pc::scan::kPgDn},     // PgDn
    {"Insert", pc::scan::kIns},        // Ins
    {"Delete", pc::scan::kDel},        // Del
    {"F1", pc::scan::kF1},             // F1
    {"F2", pc::scan::kF1 + 1},         // F2
    {"F3", pc::scan::kF1 + 2},         // F3
    {"F4", pc::scan::kF1 + 3},         // F4
    {"F5", pc::scan::kF1 + 4},         // F5
    {"F6", pc::scan::kF1 + 5},         // F6
    {"F7", pc::scan::kF1 + 6},         // F7
    {"F8", pc::scan::kF1 + 7},         // F8
    {"F9", pc::scan::kF1 + 8},         // F9
    {"F10", pc::scan::kF1 + 9},        // F10
};

// The letter a..z the key stands for, or 0: the key value when it is a Latin
// letter, else the letter printed at that place of a PC keyboard ("KeyQ").
char KeyLetter(std::string_view key, std::string_view code) {
  if (key.size() == 1) {
    const char c = key[0];
    if (c >= 'a' && c <= 'z') return c;
    if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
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

  for (const PlainKey& k : kPlainKeys) {
    if (event.key == k.key) return {{k.ch, k.scan}};
  }
  if (ctrl && (event.key == "Pause" || event.key == "Cancel")) return {{3, 70}};  // Ctrl+Break
  for (const ExtendedKey& k : kExtendedKeys) {
    if (event.key == k.key) return {{0, k.scan}};
  }
  if (alt || ctrl) {
    const char letter = KeyLetter(event.key, event.code);
    if (letter == 0) return {};
    const std::uint8_t scan = kLetter[letter - 'a'];
    if (alt) return {{0, scan}};
    return {{static_cast<std::uint8_t>(letter - 'a' + 1), scan}};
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
