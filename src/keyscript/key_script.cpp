// SPDX-License-Identifier: GPL-2.0-or-later
#include "keyscript/key_script.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>

#include "form/form.h"
#include "pc/cp437.h"
#include "pc/keys.h"
#include "quoting/shown.h"

namespace moonform::keyscript {
namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// "Ctrl-X" or "Alt-X": the letter's index 0..25.
std::optional<int> ModifiedLetter(std::string_view name, std::string_view prefix) {
  if (name.size() != prefix.size() + 1 ||
      !EqualsIgnoringCase(name.substr(0, prefix.size()), prefix))
    return std::nullopt;
  const int c = std::toupper(static_cast<unsigned char>(name.back()));
  if (c < 'A' || c > 'Z') return std::nullopt;
  return c - 'A';
}

bool ParseNumber(std::string_view s, long& out) {
  // Digits alone: no sign, so "-0" is refused as "-1" is.
  if (s.empty() || s.front() == '-') return false;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size();
}

// A shot name becomes a file name inside the shots directory: keep it to one
// plain name so a script can't write anywhere else.
bool SafeShotName(std::string_view name) {
  if (name.empty() || name.size() > 200 || name.front() == '.') return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.';
  });
}

// Script text as a message shows it (`quoting::Shown`), in no more than 40
// characters in 64 bytes, so that a binary file gets a message of one short
// line.
std::string Shown(std::string_view text) {
  return quoting::Shown(text, 40, 64);
}

// Decimal digits alone, leading zeros allowed, at most 4294967295.
std::optional<std::uint32_t> ParseDecimalSeed(std::string_view s) {
  // As many leading zeros as --seed takes: the value is checked as it grows.
  if (s.empty() || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  unsigned long long value = 0;
  for (char c : s) {
    value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > 4294967295ull) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

std::string_view TrimmedStart(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

std::string_view TrimmedEnd(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::optional<platform::KeyStroke> KeyByName(std::string_view name) {
  for (const pc::NamedKey& k : pc::kNamedKeys) {
    if (EqualsIgnoringCase(name, k.name)) return k.key;
  }
  if (auto letter = ModifiedLetter(name, "Ctrl-")) return pc::CtrlLetter(*letter);
  if (auto letter = ModifiedLetter(name, "Alt-")) return pc::AltLetter(*letter);
  long n = 0;
  constexpr std::string_view kExt = "Ext-";
  if (name.size() > kExt.size() && EqualsIgnoringCase(name.substr(0, kExt.size()), kExt)) {
    if (ParseNumber(name.substr(kExt.size()), n) && n >= 0 && n <= 255) {
      return pc::Extended(static_cast<std::uint8_t>(n));
    }
    return std::nullopt;
  }
  if (ParseNumber(name, n) && n >= 0 && n <= 255) {
    return platform::KeyStroke{static_cast<std::uint8_t>(n), 0};
  }
  return std::nullopt;
}

std::optional<KeyScript> ParseKeyScript(std::string_view text, std::string* error) {
  KeyScript script;
  int line_number = 0;
  long waited = 0;
  auto add = [&](auto step) {
    script.steps.emplace_back(std::in_place_type<decltype(step)>, std::move(step));
    script.lines.push_back(line_number);
  };
  // A byte-order mark, as some editors write at the start of UTF-8 text.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  auto fail = [&](const std::string& why) -> std::optional<KeyScript> {
    if (error) *error = "key script line " + std::to_string(line_number) + ": " + why;
    return std::nullopt;
  };

  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++line_number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    if (line.find('\0') != std::string_view::npos) {
      return fail("holds a NUL byte, and a key script is text (for the character 0 write 'key 0')");
    }
    // Entries may be indented.
    const std::size_t indent = line.find_first_not_of(" \t");
    if (indent == std::string_view::npos || line[indent] == '#') continue;
    line.remove_prefix(indent);

    // The word ends at the first blank or tab; `rest` is all after that one.
    const std::size_t space = line.find_first_of(" \t");
    const std::string_view word = line.substr(0, space);
    const std::string_view rest =
        space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    // What key, wait and shot take: blanks and tabs around it don't count.
    const std::string_view argument = TrimmedEnd(TrimmedStart(rest));

    if (word == "type") {
      if (space == std::string_view::npos) return fail("'type' needs the text to type after it");
      std::size_t pos = 0;
      for (std::size_t count = 0; pos < rest.size(); ++count) {
        if (count == kMaxTypedCharacters) {
          return fail("a 'type' line types at most " + std::to_string(kMaxTypedCharacters) +
                      " characters (an answer holds " + std::to_string(kAnswerLength) + ")");
        }
        const char32_t c = pc::DecodeUtf8(rest, pos);
        if (c == U'\uFFFD') return fail("the text is not valid UTF-8");
        const auto byte = pc::UnicodeToCp437(c);
        if (!byte) {
          std::string typed;
          pc::AppendUtf8(typed, c);
          return fail("'" + Shown(typed) +
                      "' has no code page 437 character; use 'key N' for raw bytes");
        }
        add(ScriptKey{{*byte, 0}});
      }
    } else if (word == "key") {
      const std::string_view name = argument;
      if (name.empty()) return fail("'key' needs a key name after it");
      const auto key = KeyByName(name);
      if (!key) return fail("unknown key name '" + Shown(name) + "'");
      add(ScriptKey{*key});
    } else if (word == "wait") {
      long frames = 0;
      if (!ParseNumber(argument, frames) || frames < 0 || frames > kMaxWaitFrames) {
        return fail("'wait' needs a number of frames from 0 to " + std::to_string(kMaxWaitFrames) +
                    ", not '" + Shown(argument) + "'");
      }
      waited += frames;
      if (waited > kMaxWaitFrames) {
        return fail("the waits add up to " + std::to_string(waited) + " frames, more than the " +
                    std::to_string(kMaxWaitFrames) + " a script may wait in all");
      }
      add(ScriptWait{frames});
    } else if (word == "shot") {
      const std::string_view name = argument;
      if (!SafeShotName(name)) {
        return fail("shot name '" + Shown(name) +
                    "' must be letters, digits, '-', '_' or '.', not starting with '.'");
      }
      add(ScriptShot{std::string(name)});
      script.has_shots = true;
    } else if (word == "seed") {
      const std::optional<std::uint32_t> seed = ParseDecimalSeed(argument);
      if (!seed) {
        return fail("'seed' needs a whole number from 0 to 4294967295, not '" + Shown(argument) +
                    "'");
      }
      if (script.seed) return fail("a second 'seed' (a script has at most one)");
      script.seed = seed;
    } else {
      return fail("unknown entry '" + Shown(word) + "' (expected type, key, wait, shot or seed)");
    }
  }
  return script;
}

std::string KeyScriptLine(platform::KeyStroke key) {
  if (key.ch != 0) {
    for (const pc::NamedKey& named : pc::kNamedKeys) {
      if (named.key.ch == key.ch) return "key " + std::string(named.name);
    }
    if (key.ch >= 1 && key.ch <= 26) {
      return "key Ctrl-" + std::string(1, static_cast<char>('A' + key.ch - 1));
    }
    // A character that shows as itself in the script, which a no-break
    // space would not.
    const char32_t u = pc::Cp437ToUnicode(key.ch);
    if (key.ch > 0x20 && key.ch != 0x7F && u != U'\u00A0' && pc::UnicodeToCp437(u) == key.ch) {
      std::string text;
      pc::AppendUtf8(text, u);
      return "type " + text;
    }
    return "key " + std::to_string(key.ch);
  }
  for (const pc::NamedKey& named : pc::kNamedKeys) {
    if (named.key == key) return "key " + std::string(named.name);
  }
  for (int letter = 0; letter < 26; ++letter) {
    if (pc::AltLetter(letter) == key) {
      return "key Alt-" + std::string(1, static_cast<char>('A' + letter));
    }
  }
  // The character 0 with scan code 0 (Ctrl+Space in a terminal) is what
  // `key 0` gives.
  if (key.scan == 0) return "key 0";
  return "key Ext-" + std::to_string(key.scan);
}

}  // namespace moonform::keyscript
