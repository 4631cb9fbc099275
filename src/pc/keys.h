// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <string_view>

// The PC keyboard as the BIOS delivers it: every key press becomes a
// character and a scan code in the type-ahead buffer, and a program reads the
// characters. A key that types no character (an arrow, a function key,
// Alt+letter) is an extended key: its character is 0, so a program reads 0
// and then the scan code.
namespace moonform::pc {

// One key as the BIOS stores it: the character and the key's scan code. An
// extended key has character 0.
struct KeyStroke {
  std::uint8_t ch = 0;
  std::uint8_t scan = 0;
  friend bool operator==(const KeyStroke&, const KeyStroke&) = default;
};

// The scan codes of the keys the show's keys are made of.
namespace scan {
inline constexpr std::uint8_t kEsc = 1;
inline constexpr std::uint8_t kBackspace = 14;
inline constexpr std::uint8_t kTab = 15;
inline constexpr std::uint8_t kEnter = 28;
inline constexpr std::uint8_t kSpace = 57;
inline constexpr std::uint8_t kF1 = 59;  // F1..F10 are 59..68
inline constexpr std::uint8_t kBreak = 70;
inline constexpr std::uint8_t kHome = 71;
inline constexpr std::uint8_t kUp = 72;
inline constexpr std::uint8_t kPgUp = 73;
inline constexpr std::uint8_t kLeft = 75;
inline constexpr std::uint8_t kRight = 77;
inline constexpr std::uint8_t kEnd = 79;
inline constexpr std::uint8_t kDown = 80;
inline constexpr std::uint8_t kPgDn = 81;
inline constexpr std::uint8_t kIns = 82;
inline constexpr std::uint8_t kDel = 83;
inline constexpr std::uint8_t kAlt1 = 120;  // Alt+1..Alt+9, Alt+0 are 120..129

// The scan codes of the letter keys A to Z, as Alt+letter reports them.
inline constexpr std::uint8_t kLetter[26] = {
    30,  // A
    48,  // B
    46,  // C
    32,  // D
    18,  // E
    33,  // F
    34,  // G
    35,  // H
    23,  // I
    36,  // J
    37,  // K
    38,  // L
    50,  // M
    49,  // N
    24,  // O
    25,  // P
    16,  // Q
    19,  // R
    31,  // S
    20,  // T
    22,  // U
    47,  // V
    17,  // W
    45,  // X
    21,  // Y
    44,  // Z
};
}  // namespace scan

// The characters of the keys that type control characters.
namespace ch {
inline constexpr std::uint8_t kBackspace = 8;
inline constexpr std::uint8_t kTab = 9;
inline constexpr std::uint8_t kEnter = 13;
inline constexpr std::uint8_t kEsc = 27;
inline constexpr std::uint8_t kSpace = 32;
}  // namespace ch

constexpr KeyStroke Extended(std::uint8_t scan_code) {
  return {0, scan_code};
}

inline constexpr KeyStroke kEnter{ch::kEnter, scan::kEnter};
inline constexpr KeyStroke kBackspace{ch::kBackspace, scan::kBackspace};
inline constexpr KeyStroke kTab{ch::kTab, scan::kTab};
inline constexpr KeyStroke kEsc{ch::kEsc, scan::kEsc};
inline constexpr KeyStroke kSpace{ch::kSpace, scan::kSpace};
inline constexpr KeyStroke kUp = Extended(scan::kUp);
inline constexpr KeyStroke kDown = Extended(scan::kDown);
inline constexpr KeyStroke kLeft = Extended(scan::kLeft);
inline constexpr KeyStroke kRight = Extended(scan::kRight);
inline constexpr KeyStroke kHome = Extended(scan::kHome);
inline constexpr KeyStroke kEnd = Extended(scan::kEnd);
inline constexpr KeyStroke kPgUp = Extended(scan::kPgUp);
inline constexpr KeyStroke kPgDn = Extended(scan::kPgDn);
inline constexpr KeyStroke kIns = Extended(scan::kIns);
inline constexpr KeyStroke kDel = Extended(scan::kDel);

// F1..F10, n = 1..10.
constexpr KeyStroke FunctionKey(int n) {
  return Extended(static_cast<std::uint8_t>(scan::kF1 + n - 1));
}
// Ctrl+letter types the letter's control character (Ctrl-A is 1), with the
// letter key's scan code; `letter` is 0..25.
constexpr KeyStroke CtrlLetter(int letter) {
  return {static_cast<std::uint8_t>(letter + 1), scan::kLetter[letter]};
}
// Alt+letter is an extended key with the letter key's scan code.
constexpr KeyStroke AltLetter(int letter) {
  return Extended(scan::kLetter[letter]);
}
// Alt+digit ('0'..'9') is an extended key of its own: Alt+1..Alt+9 are
// 120..128, Alt+0 is 129.
constexpr KeyStroke AltDigit(char digit) {
  return Extended(static_cast<std::uint8_t>(scan::kAlt1 + (digit == '0' ? 9 : digit - '1')));
}
// The letter 0..25 that `c` is ('a'..'z' or 'A'..'Z'), or -1.
constexpr int LetterIndex(char c) {
  if (c >= 'a' && c <= 'z') return c - 'a';
  if (c >= 'A' && c <= 'Z') return c - 'A';
  return -1;
}

// The combinations the BIOS gives that no named key is: Ctrl+Break (the
// character 3 like Ctrl-C, with Break's scan code), and Shift+Tab,
// Alt+Backspace and Alt+Enter, extended keys with their key's scan code.
inline constexpr KeyStroke kCtrlBreak{3, scan::kBreak};
inline constexpr KeyStroke kShiftTab = Extended(scan::kTab);
inline constexpr KeyStroke kAltBackspace = Extended(scan::kBackspace);
inline constexpr KeyStroke kAltEnter = Extended(scan::kEnter);

// The keys that have names, as key scripts and key recordings name them.
// Ctrl-A..Ctrl-Z and Alt-A..Alt-Z are named by `CtrlLetter` and `AltLetter`.
struct NamedKey {
  std::string_view name;
  KeyStroke key;
};
inline constexpr NamedKey kNamedKeys[] = {
    {"Enter", kEnter},
    {"Backspace", kBackspace},
    {"Tab", kTab},
    {"Esc", kEsc},
    {"Space", kSpace},
    {"Up", kUp},
    {"Down", kDown},
    {"Left", kLeft},
    {"Right", kRight},
    {"Home", kHome},
    {"End", kEnd},
    {"PgUp", kPgUp},
    {"PgDn", kPgDn},
    {"Ins", kIns},
    {"Del", kDel},
    {"F1", FunctionKey(1)},
    {"F2", FunctionKey(2)},
    {"F3", FunctionKey(3)},
    {"F4", FunctionKey(4)},
    {"F5", FunctionKey(5)},
    {"F6", FunctionKey(6)},
    {"F7", FunctionKey(7)},
    {"F8", FunctionKey(8)},
    {"F9", FunctionKey(9)},
    {"F10", FunctionKey(10)},
};

}  // namespace moonform::pc
