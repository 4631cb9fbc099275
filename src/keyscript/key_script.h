// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/keyboard.h"

namespace moonform::keyscript {

// A key script drives a headless run. It is UTF-8 text, one entry a line;
// a byte-order mark at the start is skipped, blank lines and lines whose
// first non-blank is '#' are ignored, entries may be indented (blanks and
// tabs), and a line may end in CR LF. A blank or a tab separates an entry's
// word from what follows:
//
//   type TEXT   every character after the one blank or tab that follows
//               "type" is one key (code page 437), blanks at either end
//               included, at most `kMaxTypedCharacters` of them; a tab
//               within TEXT is refused (write key Tab)
//   key NAME    one key: Enter, Backspace, Tab, Esc, Space, Up, Down, Left,
//               Right, Home, End, PgUp, PgDn, Ins, Del, F1..F10, Ctrl-A..Ctrl-Z,
//               Alt-A..Alt-Z, Ext-N for another extended key (character 0,
//               scan code N from 0 to 255), or a number 0..255 for one raw
//               character (key 0 is the character 0 and then scan code 0, as
//               the BIOS gives it)
//   wait N      N more frames pass before the next key is offered; the waits
//               of a script add up to at most `kMaxWaitFrames`
//   shot NAME   save the screen as NAME.png in the shots directory
//   seed N      the stars' random seed (as `--seed N`, which wins over it);
//               at most one in a script. A session recorded with
//               `--record-keys` starts with it.
//
// Blanks and tabs around a key name, a wait's number or a shot's name don't
// count. A script holds no NUL byte.
//
// The script is flattened into single steps: one key, one wait or one shot.
struct ScriptKey {
  platform::KeyStroke key;
  friend bool operator==(const ScriptKey&, const ScriptKey&) = default;
};
struct ScriptWait {
  long frames = 0;
  friend bool operator==(const ScriptWait&, const ScriptWait&) = default;
};
struct ScriptShot {
  std::string name;
  friend bool operator==(const ScriptShot&, const ScriptShot&) = default;
};
using ScriptStep = std::variant<ScriptKey, ScriptWait, ScriptShot>;

struct KeyScript {
  std::vector<ScriptStep> steps;
  // The script line of each step, where the script was read from text.
  std::vector<int> lines;
  bool has_shots = false;
  std::optional<std::uint32_t> seed;
};

// The most frames a script may wait in all: about four hours of the show at
// 70 frames a second, where a whole show with every answer typed takes a few
// thousand frames.
inline constexpr long kMaxWaitFrames = 1'000'000;

// The most characters one `type` line types: an answer holds
// `kAnswerLength`, and each
// key costs the show its frames, so a megabyte of text would keep a run
// busy for half a minute.
inline constexpr std::size_t kMaxTypedCharacters = 1000;

// The key named `name` as the BIOS delivers it (an extended key has character
// 0 and its scan code), or nothing for an unknown name. Names ignore case.
std::optional<platform::KeyStroke> KeyByName(std::string_view name);

// Reads a whole script. On a malformed line returns nothing and sets `error`
// to one line naming the line number and what is wrong; the script's text in
// it is shown with control characters and bytes that aren't UTF-8 as \xNN,
// and cut after 40 characters or 64 bytes.
std::optional<KeyScript> ParseKeyScript(std::string_view text, std::string* error);

// The line of a key script that gives `key` to a headless run: `key NAME` for
// the keys `pc::kNamedKeys` names, `key Ctrl-X` and `key Alt-X`, `key Ext-N`
// for another extended key (character 0, scan code N; `key 0` for scan code
// 0), `type C` for a character of code page 437 that prints, `key N` for any
// other character. Every line it makes is one `ParseKeyScript` reads back to
// the same key.
// Only the character reaches the show for a key that isn't extended, so its
// scan code is left out. Without the line end.
std::string KeyScriptLine(platform::KeyStroke key);

}  // namespace moonform::keyscript
