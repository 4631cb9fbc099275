// SPDX-License-Identifier: GPL-2.0-or-later
#include "formfile/character_name.h"

#include <cstdio>

#ifdef MOONFORM_UNICODE_NAMES
#include <unicode/uchar.h>
#endif

namespace moonform::formfile {

namespace {

// The control characters an author types by mistake, by what they do.
const char* ControlWord(char32_t c) {
  switch (c) {
    case U'\t':
      return "a tab, \\t";
    case U'\n':
      return "a line end, \\n";
    case U'\r':
      return "a carriage return, \\r";
    default:
      // Null sends the caller on to the Unicode name, or to the code point alone.
      return nullptr;
  }
}

}  // namespace

std::string CharacterNamed(char32_t c) {
  char code[16];
  // Pads to four hex digits, so 0xE9 gives U+00E9, while 0x1F600 keeps all five; even eight digits
  // fit the buffer.
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
  std::string named = code;
  if (const char* word = ControlWord(c)) return named + " (" + word + ")";
#ifdef MOONFORM_UNICODE_NAMES
  char name[128];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length =
      u_charName(static_cast<UChar32>(c), U_UNICODE_CHAR_NAME, name, sizeof name, &status);
  // ICU reports length 0 for a character without a name, and a name that exactly fills the buffer
  // is only a warning, which U_SUCCESS accepts.
  if (U_SUCCESS(status) && length > 0 && length < static_cast<int32_t>(sizeof name)) {
    named += ' ';
    named.append(name, static_cast<std::size_t>(length));
  }
#endif
  return named;
}

}  // namespace moonform::formfile
