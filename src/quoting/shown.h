// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace moonform::quoting {

// A text from outside (a form's, a key script's, a name the user gave) as a
// message of the program shows it, so that no message can steer a terminal,
// reorder its line or break it: printable characters as they are; the C0
// controls, DEL, the C1 controls (U+0080 to U+009F) and bytes that aren't
// UTF-8 as \xNN, each byte; the bidirectional controls (U+202A to U+202E,
// U+2066 to U+2069) and a byte-order mark as U+NNNN. At most `max_chars`
// characters of the text and `max_bytes` bytes of what they become, then
// "...".
std::string Shown(std::string_view text, std::size_t max_chars = std::string_view::npos,
                  std::size_t max_bytes = std::string_view::npos);

// A text of a form or a script in a message: at most this many characters.
inline constexpr std::size_t kMaxQuotedChars = 80;

}  // namespace moonform::quoting
