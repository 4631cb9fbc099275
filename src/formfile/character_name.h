// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

namespace moonform::formfile {

// A character as a form's fault names it to its author: "U+2019 RIGHT
// SINGLE QUOTATION MARK", "U+000A (a line end, \n)", "U+00E9 LATIN SMALL
// LETTER E WITH ACUTE". The name comes from ICU's Unicode data; where a build
// has none (the page), the code point alone.
std::string CharacterNamed(char32_t c);

}  // namespace moonform::formfile
