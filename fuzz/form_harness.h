// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace moonform::fuzz {

// One input of the form file fuzzer: a form's TOML text, then a NUL byte and
// the bytes of the PNG every picture path of the form reads (no NUL: no
// picture). Reads the form as `--form` does and checks the reader's promises:
// a form read has only what a form may have (roles, questions, lengths, every
// prompt and menu word inside its place and drawable), written back with
// `FormToToml` it reads as the same form; faults come as bounded lines
// without control characters, and never with a form. Returns "" or what broke.
std::string CheckFormInput(const std::uint8_t* data, std::size_t size);

// A message's line as a terminal may show it: no C0 control or DEL, no C1
// control (U+0080 to U+009F, a non-UTF-8 terminal's escape) and no
// bidirectional control (U+202A to U+202E, U+2066 to U+2069). Returns "" or
// what it holds.
std::string TerminalSafe(std::string_view line);

}  // namespace moonform::fuzz
