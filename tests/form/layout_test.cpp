// SPDX-License-Identifier: GPL-2.0-or-later
#include "form/layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "form/builtin_form.h"
#include "gfx/spacing.h"

namespace moonform {
namespace {

// The spacing rule against the built-in form's hand-set tables. The tables
// were spaced by eye, so the rule can only come close; what it promises:
//  - within a word it gives the tables' step between two glyphs in at least
//    19 cases of 20 (the hand kept two blank columns almost everywhere);
//  - no glyph of a phrase strays more than 16 columns from its place in the
//    table (the word gaps the hand made wider or narrower add up);
//  - centred by the rule, a phrase's inked middle (all five copies) is
//    within a column of the screen's, where the tables' scatter up to 9
//    columns around it; every menu word's first glyph is within 1 column of
//    the table's.
TEST(SpacingRuleTest, ComesCloseToTheBuiltInTables) {
  int steps = 0;
  int same_steps = 0;
  int worst_glyph = 0;
  int worst_start = 0;
  for (int n = 1; n <= static_cast<int>(Phrases.size()); ++n) {
    SCOPED_TRACE(n);
    const PromptLayout table = PhraseLayout(n);
    const auto rule = SpaceGlyphs(table.text, GlyphSets::kOriginal);
    ASSERT_TRUE(rule.has_value());
    ASSERT_EQ(rule->size(), table.offsets.size());
    std::size_t k = 0;
    bool gap = false;
    for (char c : table.text) {
      if (c == ' ') {
        gap = true;
        continue;
      }
      if (k > 0 && !gap) {
        ++steps;
        same_steps += (*rule)[k] - (*rule)[k - 1] == table.offsets[k] - table.offsets[k - 1];
      }
      worst_glyph = std::max(worst_glyph, std::abs((*rule)[k] - table.offsets[k]));
      gap = false;
      ++k;
    }
    // Twice the middle of the copies' ink: start - 4 + left .. start + right.
    const auto twice_middle = [](int start, TextInk ink) {
      return 2 * start - (kPromptPasses - 1) + ink.left + ink.right;
    };
    const TextInk rule_ink = InkOfText(table.text, *rule, GlyphSets::kOriginal);
    EXPECT_LE(std::abs(twice_middle(CentredPromptStart(rule_ink), rule_ink) - 319), 2);
    const TextInk table_ink = InkOfText(table.text, table.offsets, GlyphSets::kOriginal);
    worst_start = std::max(worst_start, std::abs(twice_middle(table.start_x, table_ink) - 319));
  }
  EXPECT_GE(same_steps * 20, steps * 19) << same_steps << " of " << steps;
  EXPECT_LE(worst_glyph, 16);
  EXPECT_LE(worst_start, 18);  // twice the columns

  const Form& form = BuiltinForm();
  for (int line = 1; line <= form.MenuLines(); ++line) {
    const MenuWord& word = form.MenuLine(line);
    SCOPED_TRACE(word.text);
    const auto rule = SpaceGlyphs(word.text, GlyphSets::kOriginal);
    ASSERT_TRUE(rule.has_value());
    const std::int16_t first = CentredMenuStart(InkOfText(word.text, *rule, GlyphSets::kOriginal));
    EXPECT_LE(std::abs(first - word.x[0]), 1);
    EXPECT_EQ(MenuRow(line, form.MenuLines()), word.y);
  }
}

TEST(SpacingRuleTest, MenuRowsStayInTheBandTenRowsApart) {
  for (int lines = 2; lines <= static_cast<int>(Form::kMaxRoles) + 1; ++lines) {
    SCOPED_TRACE(lines);
    EXPECT_GE(MenuRow(1, lines) - 1, kMenuTop);
    EXPECT_LE(MenuRow(lines, lines) + 8, kMenuBottom);
    EXPECT_EQ(MenuRow(2, lines) - MenuRow(1, lines), kMenuPitch);
  }
}

}  // namespace
}  // namespace moonform
