// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// toml++ for the form reader, included here alone so that every file of
// this library sees the same parser: toml++ 3.3 checks its parser's
// expectations with assertions, which a release build turns into
// assumptions of the optimiser, and some of which a hostile form breaks (a
// sign beginning a table's name, a "}" closing an array). Here they are
// checked in every build: a broken one throws `BrokenParserAssertion`, which
// `ParseTomlSafely` reads as a fault of the form. (The few in functions that
// throw nothing are about the library's own use, not about the text it
// reads.)
namespace moonform::formfile {
struct BrokenParserAssertion {};
}  // namespace moonform::formfile
#pragma push_macro("NDEBUG")
#undef NDEBUG
#define TOML_ASSERT(expr) \
  ((expr) ? static_cast<void>(0) : throw ::moonform::formfile::BrokenParserAssertion{})
#pragma GCC diagnostic push
#ifdef __clang__
#pragma GCC diagnostic ignored "-Wexceptions"
#else
#pragma GCC diagnostic ignored "-Wterminate"
#endif
#include <toml++/toml.h>
#pragma GCC diagnostic pop
#pragma pop_macro("NDEBUG")

#include <optional>
#include <string_view>

#include "formfile/form_file.h"

namespace moonform::formfile {

// The TOML of a form as toml++ reads it, or none with the one fault that
// stops it (`*problem`, at its line and column where known): text the
// parser must not be given is refused before it sees it, the structure is
// parsed first from a copy of ASCII alone, and a broken assertion of the
// parser is a fault of the text, never undefined behaviour.
std::optional<toml::table> ParseTomlSafely(std::string_view text, FormProblem* problem);

}  // namespace moonform::formfile
