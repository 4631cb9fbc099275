// SPDX-License-Identifier: GPL-2.0-or-later
#include "pc/cp437.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace moonform::pc {
namespace {

// The program's own UTF-8 texts in code page 437: checked while it builds, so
// a table's width is a compile-time fact.
static_assert(Cp437Length("╔══─··═╗") == 8);
static_assert(Cp437Length("VΣLVΣΓΣD M00∩LiΓ WÆ∩DΣRΣRS") == 26);
static_assert(Cp437Length("€") == -1);

TEST(Cp437TextTest, UnicodeTextBecomesItsCodePageBytes) {
  struct Case {
    const char* what;
    std::string_view utf8;
    int length;  // -1: not all of it is in the code page
    std::string_view bytes;
  };
  const Case cases[] = {
      {"ASCII as it is", "Night Owl?", 10, "Night Owl?"},
      {"box, block and Greek", "╔■█Σ∩Æ·", 7, "\xC9\xFE\xDB\xE4\xEF\x92\xFA"},
      {"an accented letter and a half", "é½", 2, "\x82\xAB"},
      {"another spelling of a Greek letter", "β", 1, "\xE1"},
      {"a character the code page lacks", "a€b", -1, "a?b"},
      {"a control character", "a\tb", -1, "a?b"},
      {"a cut sequence", "a\xE2\x95", -1, "a??"},
      {"a stray continuation byte", "\x80z", -1, "?z"},
      {"nothing", "", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Cp437Length(c.utf8), c.length);
    EXPECT_EQ(Utf8ToCp437(c.utf8), c.bytes);
  }
}

// What is well-formed UTF-8: a U+FFFD written as such is, the malformed
// sequences decoding gives U+FFFD for are not.
TEST(Cp437TextTest, WellFormedUtf8IsToldFromMalformed) {
  const struct {
    const char* what;
    std::string_view text;
    bool utf8;
  } cases[] = {
      {"nothing", "", true},
      {"ASCII, two, three and four bytes", "a\xC3\xA9\xE2\x95\x94\xF0\x9F\x8C\x99", true},
      {"a replacement character of its own", "\xEF\xBF\xBD", true},
      {"an overlong slash", "\xC0\xAF", false},
      {"a surrogate", "\xED\xA0\x80", false},
      {"beyond Unicode", "\xF4\x90\x80\x80", false},
      {"a cut sequence at the end", "a\xE2\x82", false},
      {"a stray continuation byte", "\x80", false},
      {"a lead byte no sequence starts with", "\xFF", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsUtf8(c.text), c.utf8) << c.what;
  static_assert(IsUtf8("\xC3\xA9") && !IsUtf8("\xC3"), "usable at compile time");
}

}  // namespace
}  // namespace moonform::pc
