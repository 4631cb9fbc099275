// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/keyboard.h"

namespace moonform::web {

// A key-down as the page's keyboard event reports it: `key` is the event's
// key value (the typed character, or a name such as "ArrowUp" or "Enter"),
// `code` the physical key ("KeyA", "Numpad8", ...), and the modifier states
// held with it. `alt_graph` is the AltGr modifier (the browser's
// getModifierState("AltGraph")); some systems report AltGr as Ctrl and Alt
// together as well.
struct DomKeyDown {
  std::string_view key;
  std::string_view code;
  bool ctrl = false;
  bool alt = false;
  bool alt_graph = false;
  bool meta = false;
};

// Translates a key-down into the keystrokes the PC BIOS would deliver for it,
// the same table as the window's:
//   Enter and keypad Enter 13, Backspace 8, Tab 9, Esc 27;
//   Up 0+72, Down 0+80, Left 0+75, Right 0+77, Home 0+71, End 0+79,
//   PgUp 0+73, PgDn 0+81, Ins 0+82, Del 0+83, F1..F10 0+59..68 (the keypad's
//   keys with Num Lock off arrive under these names too);
//   Ctrl+A..Z 1..26 and Ctrl+Break 3; Alt+letter 0 + the letter's scan code.
// A letter is taken from `key`, or from the key's position (`code`) when the
// layout's letter is not a Latin one. A printable character (a `key` of one
// character) is typed as its code-page-437 byte; one the code page lacks is
// dropped, and so is anything held with Ctrl or Alt but not AltGr, and
// anything held with the Meta key (the system's and the browser's own
// shortcuts). Empty when the key types nothing (Shift, a dead key, F11).
std::vector<platform::KeyStroke> TranslateDomKeyDown(const DomKeyDown& event);

// A number naming the physical key `code` (or, when a browser reports no
// code, the key value), the same for its key-down and its key-up, for the key
// repeat to tell keys apart.
int DomKeyId(std::string_view code, std::string_view key);

}  // namespace moonform::web
