// SPDX-License-Identifier: GPL-2.0-or-later
// The show's text in a terminal: every prompt, the menu and a typed answer,
// as the show's channel tells them, read as characters at 80 x 24 and
// 160 x 50, each on a row of its own; typed answers read as typed after
// corrections, and the logo reads as no text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flow/menu.h"
#include "form/builtin_form.h"
#include "form/layout.h"
#include "gfx/font.h"
#include "gfx/spacing.h"
#include "gfx/vga.h"
#include "questionnaire/pen.h"
#include "questionnaire/prompt.h"
#include "support/builtin.h"
#include "support/show_rig.h"
#include "terminal/cell_grid.h"
#include "terminal/picture.h"

namespace moonform::terminal {
namespace {

// The text of each row of the grid that has any: its cells from the first to
// the last character (block symbols read as blanks).
std::vector<std::string> TextRows(const CellGrid& g) {
  std::vector<std::string> rows;
  for (int y = 0; y < g.rows; ++y) {
    std::string row;
    for (int x = 0; x < g.cols; ++x) {
      const char32_t ch = g.at(x, y).ch;
      row.push_back(ch > U' ' && ch < 0x7F ? static_cast<char>(ch) : ' ');
    }
    const auto a = row.find_first_not_of(' ');
    if (a != std::string::npos) rows.push_back(row.substr(a, row.find_last_not_of(' ') - a + 1));
  }
  return rows;
}

// Draws `answer` on the answer line as the answer field does (capitals at
// 7-pixel cells from x = 17) and tells the display's channel, as the field
// does.
void DrawAnswer(testing::ShowRig& rig, const Font& font, const std::string& answer) {
  for (std::size_t k = 0; k < answer.size(); ++k) {
    font.DrawCapital(static_cast<std::uint8_t>(answer[k]), static_cast<std::int16_t>(17 + 7 * k),
                     130, 255);
  }
  const auto right = static_cast<std::int16_t>(17 + 7 * answer.size() + 3);
  rig.display.channel().TellAnswer(answer, {answer, 16, 130, right, 138, 255, true});
}

std::vector<std::string> Rendered(Symbols symbols, testing::ShowRig& rig, int cols, int rows) {
  CellGrid g;
  g.Resize(cols, rows);
  SymbolRenderer(symbols).Render(rig.display.frame(), rig.display.palette(),
                                 rig.display.channel().texts(), g);
  return TextRows(g);
}

// The picture sizes of an 80 x 24 and a 160 x 50 terminal (their last row
// given to the hint), and of the smallest one the show runs in (no row to
// spare).
const std::vector<std::pair<int, int>> kPictures = {{61, 23}, {130, 49}, {56, 21}};

class Legibility : public ::testing::TestWithParam<Symbols> {};

TEST_P(Legibility, EveryPromptAndATypedAnswerRead) {
  testing::ShowRig rig;
  rig.show.StartUp();
  // The show's own prompt writer and font, drawing on the same screen.
  Vga vga(rig.display);
  Font font(vga, GlyphSets::kOriginal);
  Pen pen;
  Prompter prompter(vga, font, pen);
  const std::string answer = "NIGHT OWL  42/7? WE (.,!)";
  for (std::uint8_t n = 1; n <= Phrases.size(); ++n) {
    testing::ShowPhrase(prompter, n);
    DrawAnswer(rig, font, answer);
    for (auto [cols, rows] : kPictures) {
      const std::vector<std::string> text = Rendered(GetParam(), rig, cols, rows);
      ASSERT_EQ(text.size(), 2u) << "phrase " << int(n) << " at " << cols << "x" << rows;
      EXPECT_EQ(text[0], Phrases[n - 1].Text)
          << "phrase " << int(n) << " at " << cols << "x" << rows;
      EXPECT_EQ(text[1], answer) << cols << "x" << rows;
    }
  }
}

// A form's own texts, in the glyphs the extended sets add: spaced by the
// rule, as a form without layout keys has them; every character reads, the
// small set's full stop and comma too.
TEST_P(Legibility, ExtendedGlyphsRead) {
  testing::ShowRig rig;
  rig.show.StartUp();
  Vga vga(rig.display);
  const Font font(vga, GlyphSets::kExtended);
  Pen pen;
  Prompter prompter(vga, font, pen);
  const std::string prompt = "jazz quiz: 0-9 (a/b) & c+d e! f, g.";
  const std::string answer = "AT@HOME #1 - IT'S: B&W+";
  PromptLayout layout{0, prompt, *SpaceGlyphs(prompt, GlyphSets::kExtended)};
  layout.start_x = CentredPromptStart(InkOfText(prompt, layout.offsets, GlyphSets::kExtended));
  prompter.ShowPrompt(&layout);
  DrawAnswer(rig, font, answer);
  for (auto [cols, rows] : kPictures) {
    const std::vector<std::string> text = Rendered(GetParam(), rig, cols, rows);
    ASSERT_EQ(text.size(), 2u) << cols << "x" << rows;
    EXPECT_EQ(text[0], prompt) << cols << "x" << rows;
    EXPECT_EQ(text[1], answer) << cols << "x" << rows;
  }
}

TEST_P(Legibility, TheMenuWordsReadOneALine) {
  testing::ShowRig rig;
  rig.show.StartUp();
  for (auto [cols, rows] : kPictures) {
    std::vector<std::string> want;
    for (int line = 1; line <= BuiltinForm().MenuLines(); ++line)
      want.emplace_back(BuiltinForm().MenuLine(line).text);
    EXPECT_EQ(Rendered(GetParam(), rig, cols, rows), want) << cols << "x" << rows;
  }
}

// The logo is drawn in grays up to 249 and holds every small shape; falling
// through the cleared band and fading it never reads as text.
TEST_P(Legibility, TheLogoNeverReadsAsText) {
  testing::ShowRig rig;
  rig.show.StartUp();
  int frames = 0, lettered = 0;
  rig.display.on_frame = [&](testing::TestDisplay& d) {
    ++frames;
    CellGrid g;
    g.Resize(61, 23);
    SymbolRenderer(GetParam()).Render(d.frame(), d.palette(), d.channel().texts(), g);
    std::vector<std::string> rows = TextRows(g);
    if (!rows.empty()) {
      ++lettered;
      ADD_FAILURE() << "frame " << frames << " reads \"" << rows.front() << "\"";
    }
  };
  rig.show.ExitSequence();
  EXPECT_EQ(frames, 152);
  EXPECT_EQ(lettered, 0);
}

// Typed answers with corrections, played through the show's own answer
// field, read back at the picture sizes of a 56 x 21, an 80 x 24 and a
// 160 x 50 pane (the last row given to the hint): the line reads as what was
// typed, whatever fragments Backspace left of the glyphs that reach outside
// their cells (W, V, X and Y to the right, T and J to the left).
TEST_P(Legibility, ATypedAnswerReadsAsTypedAfterCorrections) {
  constexpr char kBs = 8;
  const struct {
    std::string keys;
    std::string shown;
  } cases[] = {
      {std::string("Night Owk") + kBs + "l", "NIGHT OWL"},
      {std::string("WAX") + kBs + kBs + "K", "WK"},
      {std::string("WW") + kBs + "W", "WW"},
      {std::string("XK") + kBs + "X", "XX"},
      {std::string("KW") + kBs + kBs + "T", "T"},
      {std::string("AW") + kBs + ".", "A."},
      {std::string("JTW") + kBs + "J", "JTJ"},
      {std::string("VWXY") + kBs + kBs + kBs + "AT", "VAT"},
      {std::string("W W") + kBs + kBs + "X", "WX"},
      {std::string("WXYZ") + kBs + kBs + kBs + kBs + "K", "K"},
      {std::string("OWL") + kBs + kBs + kBs + kBs + "I", "I"},
      {std::string("AW") + kBs, "A"},
      {std::string("W") + kBs + "I", "I"},
      {std::string("YV") + kBs + kBs + "TJ", "TJ"},
      {"Night Owl  42/7? We (.,!)", "NIGHT OWL  42/7? WE (.,!)"},
      {std::string(39, 'W') + kBs + "XY", std::string(38, 'W') + "XY"},
  };
  for (const auto& c : cases) {
    // Coder, then the keys into the first answer; the picture is taken once
    // every key has been read and drawn.
    std::vector<std::uint8_t> keys = {13};
    keys.insert(keys.end(), c.keys.begin(), c.keys.end());
    testing::ShowRig rig(keys);
    ASSERT_TRUE(rig.PlayUntilTheKeysAreRead());
    for (auto [cols, rows] : kPictures) {
      const std::vector<std::string> text = Rendered(GetParam(), rig, cols, rows);
      ASSERT_EQ(text.size(), 2u) << c.shown << " at " << cols << "x" << rows;
      EXPECT_EQ(text[1], c.shown) << cols << "x" << rows;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Symbols, Legibility,
                         ::testing::Values(Symbols::kQuadrants, Symbols::kHalfBlocks,
                                           Symbols::kAscii));

}  // namespace
}  // namespace moonform::terminal
