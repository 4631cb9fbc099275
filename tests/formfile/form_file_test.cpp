// SPDX-License-Identifier: GPL-2.0-or-later
#include "formfile/form_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "form_harness.h"
#include "formfile/round_trip.h"
#include "png/png_reader.h"
#include "support/files.h"
#include "support/picture.h"
#include "support/run_program.h"

namespace moonform::formfile {
namespace {

// Checks that forms survive being printed and read back, that faulty ones are refused with a file,
// a line and a reason, and that good ones play as recorded. Faulty forms are made by SmallForm,
// with Roles and Questions supplying bulk, and go through the built program in a temporary folder,
// so exit codes and messages are tested as a user meets them. String parsing and picture fitting
// are tested in-process through ParseForm and FitLogo. The last tests compare an example run with
// golden files and feed the fuzz corpus to the reader.
TEST(FormFileTest, ThePrintedBuiltInFormReadsBackAsTheSameForm) {
  // Every field, the logo's pixels and each glyph's column among them; the
  // golden shows of this binary play it too.
  const Form& read = GoldenForm();
  // These three parts are compared on their own first, so that a mismatch in one of them is named;
  // the comparison of whole forms then covers the rest.
  EXPECT_EQ(read.logo, BuiltinForm().logo);
  EXPECT_EQ(read.roles, BuiltinForm().roles);
  EXPECT_EQ(read.banner, BuiltinForm().banner);
  EXPECT_TRUE(read == BuiltinForm());
}

// The order matters: the first print creates the folder, the second must refuse it with code 73,
// and the form the first one left is what --check-form then reads.
TEST(FormFileTest, PrintFormRefusesToReplaceAndCheckFormSummarises) {
  const testing::TempDir dir;
  ASSERT_EQ(testing::RunMoonform({"--print-form", dir / "mine"}).exit_code, 0);
  const auto again = testing::RunMoonform({"--print-form", dir / "mine"});
  EXPECT_EQ(again.exit_code, 73);
  EXPECT_NE(again.err.find("there already"), std::string::npos) << again.err;
  const auto checked = testing::RunMoonform({"--check-form", dir / "mine/form.toml"});
  EXPECT_EQ(checked.exit_code, 0) << checked.err;
  // The handle becomes a file name of at most eight characters with the space turned into an
  // underscore, so "Night Owl" loses its last letter.
  EXPECT_NE(checked.out.find("ok: 4 roles, 2 common questions, 33 questions in all; the handle "
                             "\"Night Owl\" is saved as Night_Ow.APP"),
            std::string::npos)
      << checked.out;
}

// A small good form; each bad one below changes one thing in it.
std::string SmallForm(const std::string& top = "", const std::string& common = "",
                      const std::string& role = "", const std::string& tail = "") {
  // Each argument lands inside the table opened before it: `common` adds keys to [[common]],
  // `role` to the coder role, and `tail` follows [leave]. `top` comes before any table, so it can
  // hold top-level keys or a table of its own such as [logo], which [[common]] then ends.
  return "format = 1\n" + top + "[[common]]\nprompt = \"handle?\"\nlabel = \"Handle\"\n" + common +
         "[[role]]\nname = \"coder\"\nheader = \"A coder\"\n" + role +
         "[[role.question]]\nprompt = \"what do you code?\"\nlabel = \"Code\"\n"
         "[leave]\nname = \"leave\"\n" +
         tail;
}

// The names run rolea, roleb and so on, so they never trip the check for duplicates. Added to
// SmallForm's coder, Roles(6) makes seven roles, and the fault falls on rolef, the first beyond
// the limit of 6.
std::string Roles(int n) {
  std::string out;
  for (int i = 0; i < n; ++i)
    out += "[[role]]\nname = \"role" + std::string(1, static_cast<char>('a' + i)) +
           "\"\nheader = \"h\"\n";
  return out;
}

// Passed as `role`, these come ahead of the coder's own question. Questions(19) gives that role
// 20, and the common question makes 21, one over the limit, so common questions count towards it.
std::string Questions(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += "[[role.question]]\nprompt = \"why?\"\nlabel = \"Why\"\n";
  return out;
}

// One faulty form and the report it must get. The expected line is that of the first match of `at`
// in `text`, so `at` has to be long enough to pass over earlier lookalikes: "[[role]]" alone would
// find the coder role and not rolef.
struct BadForm {
  const char* name;
  std::string text;
  std::string at;    // the text on the line the fault is reported at
  std::string what;  // a part of the message
};

TEST(FormFileTest, EveryFaultIsNamedAtItsLineAndNothingIsWritten) {
  const std::vector<BadForm> cases = {
      {"NotToml", "format = 1\n[[role]\n", "[[role]", "not TOML"},
      {"TableNameWithASign", "format = 1\n[[+]]\n", "[[+]]", "a table's name begins"},
      {"ControlCharacter", "format = 1\ntitle = \"a\x01\"\n", "title", "control character 1"},
      {"OtherFormat", "format = 2\n", "format = 2", "format = 1"},
      {"UnknownKey", SmallForm("", "", "colour = 3\n"), "colour = 3", "unknown key 'colour'"},
      {"WrongType", SmallForm("", "max = \"ten\"\n"), "max = \"ten\"", "whole number"},
      {"OutOfRange", SmallForm("", "max = 41\n"), "max = 41", "1 to 40"},
      {"ColumnsNotOnePerGlyph", SmallForm("", "x = [1, 2]\n"), "x = [1, 2]",
       "2 columns for 7 glyphs"},
      {"MissingKey",
       "format = 1\n[[common]]\nprompt = \"handle?\"\nlabel = \"H\"\n[[role]]\n"
       "name = \"coder\"\n[leave]\nname = \"leave\"\n",
       "[[role]]", "needs header"},
      {"DuplicateRole", SmallForm("", "", "", "[[role]]\nname = \"Coder\"\nheader = \"h\"\n"),
       "name = \"Coder\"", "twice"},
      {"TooManyRoles", SmallForm("", "", "", Roles(6)), "[[role]]\nname = \"rolef\"", "at most 6"},
      {"TooManyQuestions", SmallForm("", "", Questions(19)), "[[role]]\nname = \"coder\"",
       "at most 20"},
      {"PromptTooWide",
       SmallForm("", "", "",
                 "[[role]]\nname = \"x\"\nheader = \"h\"\n[[role.question]]\nlabel = \"l\"\n"
                 "prompt = \"how many boards can you call per month and per day?\"\n"),
       "per month", "prompt band"},
      {"MenuWordTooWide",
       SmallForm("", "", "", "[[role]]\nname = \"programmers\"\nheader = \"h\"\n"), "programmers",
       "between the arrows"},
      {"NoGlyph",
       SmallForm("glyphs = \"original\"\n", "", "", "[[role]]\nname = \"joker\"\nheader = \"h\"\n"),
       "joker", "can't draw"},
      {"NotInCodePage437", SmallForm("", "", "", "[file]\nbanner = \"\xe6\x97\xa5\"\n"),
       "banner =", "code page 437 lacks"},
      {"MissingPicture", SmallForm("[logo]\npicture = \"gone.png\"\n"), "gone.png",
       "can't be read"},
      {"PictureOutsideTheFolder", SmallForm("[logo]\npicture = \"../logo.png\"\n"), "../logo.png",
       "form's folder"},
      {"OversizedPicture", SmallForm("[logo]\npicture = \"wide.png\"\n"), "wide.png",
       "at most 4096 x 4096"},
      {"NotAPicture", SmallForm("[logo]\npicture = \"text.png\"\n"), "text.png", "not a PNG"},
  };
  const testing::TempDir dir;
  // Pictures for the picture cases: one wider than the limit, one that isn't.
  std::string why;
  // Two bytes a pixel, gray and alpha, for a picture of 4097 x 1. It is a real PNG one column over
  // the limit, so its size is the only thing to refuse.
  const std::vector<std::uint8_t> wide(2 * 4097, 255);
  const auto png = png::EncodeGrayAlphaPng(wide.data(), 4097, 1, &why);
  std::filesystem::create_directories(dir.path() / "form");
  dir.Write("form/wide.png", std::string(png.begin(), png.end()));
  dir.Write("form/text.png", "not a picture");
  // The file exists just outside the form's folder, so "../logo.png" has to be refused for where
  // it is and not for being missing.
  dir.Write("logo.png", "");
  // A working script, so that the form is the only fault. In SmallForm's own menu of coder and
  // leave, one Down reaches leave and Enter ends the show, so a form accepted by mistake would not
  // wait for keys.
  const std::string keys = dir.Write("leave.keys", "key Down\nkey Enter\nwait 400\n");

  for (const BadForm& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string form = dir.Write("form/form.toml", c.text);
    const std::size_t at = c.text.find(c.at);
    ASSERT_NE(at, std::string::npos);
    // Lines count from 1, so the number is one more than the line ends before the match. In the
    // UnknownKey case seven lines come before "colour = 3", which gives 8.
    const int line = 1 + static_cast<int>(std::count(c.text.begin(), c.text.begin() + at, '\n'));

    // The listing is taken after form.toml is written, so that file is in both sets. The program
    // runs inside this folder, so a relative "shots" folder or an application file would appear in
    // the second listing.
    std::set<std::filesystem::path> before;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path()))
      before.insert(e.path());
    const auto run = testing::RunMoonform(
        {"--form", "form/form.toml", "--headless", "--keys", keys, "--shots", "shots"},
        dir.path().string());
    EXPECT_EQ(run.exit_code, 65);
    const std::string where = "form/form.toml:" + std::to_string(line) + ":";
    // With a start of 0, rfind can match only at the very beginning, so this asks that the message
    // starts with the file and line.
    EXPECT_EQ(run.err.rfind(where, 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.what), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
    std::set<std::filesystem::path> after;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path()))
      after.insert(e.path());
    EXPECT_EQ(after, before) << "a bad form wrote something";
  }
}

TEST(FormFileTest, StringsMayHoldWhatATableHeaderMayNot) {
  // TOML drops the line end right after the opening quotes, and the escaped quote keeps the three
  // quotes in the text from closing the string. The lines "[+]" and "[x]" look like table headers
  // but must stay text. The form has no logo, so the picture loader has nothing to give.
  const FormResult read = ParseForm(
      SmallForm("", "", "", "[file]\nbanner = \"\"\"\n[+] the club \\\"\"\"\n[x]\n\"\"\"\n"),
      [](const std::string&, std::string*) { return std::optional<Picture>(); });
  ASSERT_TRUE(read.form.has_value()) << read.problems.front().what;
  EXPECT_EQ(read.form->banner, (std::vector<std::string>{"[+] the club \"\"\"", "[x]"}));
}

Picture Gray(int width, int height, std::uint8_t level, std::uint8_t alpha = 255) {
  Picture p{width, height, {}};
  for (int i = 0; i < width * height; ++i)
    p.rgba.insert(p.rgba.end(), {level, level, level, alpha});
  return p;
}

TEST(FormFileTest, PicturesAreFittedCentredAndTurnedToGrayEntries) {
  // 144 x 47 comes back as it is, a level below 32 brightened to entry 32.
  Picture exact = Gray(kLogoWidth, kLogoHeight, 200);
  // Only the first pixel is darkened. Level 10 is not black, so it must not become background 0,
  // and entries below 32 lie outside the gray ramp.
  exact.rgba[0] = exact.rgba[1] = exact.rgba[2] = 10;
  const Form::Logo same = FitLogo(exact);
  EXPECT_EQ(same[0], 32);
  EXPECT_EQ(same[1], 200);
  EXPECT_EQ(same.back(), 200);

  // Twice the size, in 2 x 2 blocks of 100 and 200 columns: each block is
  // their mean.
  Picture twice = Gray(2 * kLogoWidth, 2 * kLogoHeight, 100);
  // Eight bytes are two RGBA pixels, so the even columns turn 200 and the odd ones stay 100. The
  // width is even, which keeps the columns aligned from row to row.
  for (std::size_t i = 0; i < twice.rgba.size(); i += 8)
    twice.rgba[i] = twice.rgba[i + 1] = twice.rgba[i + 2] = 200;
  EXPECT_EQ(FitLogo(twice)[kLogoWidth * 10 + 7], 150);

  // A tall picture stands in the middle, the box's sides background.
  const Form::Logo tall = FitLogo(Gray(10, 47, 255));
  // The picture already has the box's height and keeps its 10 columns. (144 - 10) / 2 leaves 67 on
  // either side, so it covers columns 67 to 76.
  EXPECT_EQ(tall[kLogoWidth * 20 + 66], 0);
  EXPECT_EQ(tall[kLogoWidth * 20 + 67], 255);
  EXPECT_EQ(tall[kLogoWidth * 20 + 76], 255);
  EXPECT_EQ(tall[kLogoWidth * 20 + 77], 0);

  // Transparent and black pixels are background.
  EXPECT_EQ(FitLogo(Gray(4, 4, 255, 0))[kLogoWidth * 20 + 72], 0);
  EXPECT_EQ(FitLogo(Gray(4, 4, 0))[kLogoWidth * 20 + 72], 0);
}

// The example form played headless through its coder: the application file
// byte for byte, and a shot of the menu and of a question pixel for pixel
// (palette included), each against its golden file.
TEST(ExampleFormTest, PlaysThroughARoleAsRecorded) {
  const std::string fixtures = std::string(MOONFORM_FIXTURES) + "/forms/";
  const testing::TempDir dir;
  const auto run = testing::RunMoonform(
      {"--form", std::string(MOONFORM_SOURCE_DIR) + "/examples/kilobyte-hill/form.toml",
       "--headless", "--keys", fixtures + "kilobyte-hill-coder.keys", "--shots", "shots", "--seed",
       "7"},
      dir.path().string());
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.out.find("Your form is saved as Night_Ow.KHC."), std::string::npos) << run.out;
  testing::ExpectGolden("forms/kilobyte-hill-coder.KHC", testing::ReadFile(dir / "Night_Ow.KHC"));
  // The PNGs are decoded before they are compared, so pixels and palette must match but the files'
  // compression need not. When fixtures are being updated, the new shot replaces the golden one
  // first and is then compared with itself.
  for (const std::string shot : {"menu", "question"}) {
    SCOPED_TRACE(shot);
    const std::string got_path = dir / ("shots/" + shot + ".png");
    const std::string want_path = fixtures + "kilobyte-hill-" + shot + ".png";
    if (testing::UpdatingFixtures())
      std::filesystem::copy_file(got_path, want_path,
                                 std::filesystem::copy_options::overwrite_existing);
    const testing::IndexedPicture got = testing::ReadIndexedPng(got_path);
    const testing::IndexedPicture want = testing::ReadIndexedPng(want_path);
    ASSERT_TRUE(got.ok && want.ok);
    EXPECT_EQ(got.pixels, want.pixels);
    EXPECT_EQ(got.palette, want.palette);
  }
}

// The form fuzzer's seed corpus and what it found worth keeping: every input
// keeps the reader's promises (fuzz/form_harness.h).
TEST(FormFuzzCorpusTest, EveryInputKeepsThePromises) {
  int inputs = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::string(MOONFORM_FUZZ_CORPUS) + "/form")) {
    SCOPED_TRACE(entry.path().string());
    const std::string bytes = testing::ReadFile(entry.path().string());
    EXPECT_EQ(
        fuzz::CheckFormInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
        "");
    ++inputs;
  }
  // Without a lower bound, an empty corpus folder would pass without testing anything.
  EXPECT_GE(inputs, 4);
}

}  // namespace
}  // namespace moonform::formfile
