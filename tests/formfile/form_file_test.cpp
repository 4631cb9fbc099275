// SPDX-License-Identifier: GPL-2.0-or-later
#include "formfile/form_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "form_harness.h"
#include "formfile/round_trip.h"
#include "png/png_reader.h"
#include "show_harness.h"
#include "support/files.h"
#include "support/image.h"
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

TEST(FormFileTest, PrintFormRefusesToReplaceAndCheckFormSummarises) {
  const testing::TempDir dir;
  ASSERT_EQ(testing::RunMoonform({"--print-form", dir / "mine"}).exit_code, 0);
  const auto again = testing::RunMoonform({"--print-form", dir / "mine"});
  EXPECT_EQ(again.exit_code, 73);
  EXPECT_NE(again.err.find("there already"), std::string::npos) << again.err;
  const auto checked = testing::RunMoonform({"--check-form", dir / "mine/form.toml"});
  EXPECT_EQ(checked.exit_code, 0) << checked.err;
  EXPECT_EQ(checked.err, "") << "the built-in form's own columns are no warning";
  EXPECT_NE(testing::ReadFile(dir / "mine/form.toml")
                .find("# the exact columns of \"coder\": delete x, start and row to let "
                      "moonform lay out your own words\nrow = 100\n"),
            std::string::npos);
  EXPECT_NE(checked.out.find("ok: 4 roles, 2 common and 25 role questions; the handle "
                             "\"Night Owl\" is saved as Night_Ow.APP"),
            std::string::npos)
      << checked.out;
}

void LimitFilesTo4000Bytes() {
  const rlimit limit{4000, 4000};
  ::setrlimit(RLIMIT_FSIZE, &limit);
  ::signal(SIGXFSZ, SIG_IGN);  // a write past it fails with EFBIG, as on a full disk
}

// --print-form leaves both of its files or neither: a disk that fills up
// after the logo (3 KB; the form is 7) leaves nothing, and the next try
// works. And it replaces nothing: a form.toml made after its check, while
// its files are being written (their renames held back by strace), stays
// as it was, exit 73.
TEST(FormFileTest, PrintFormWritesBothFilesOrNeitherAndReplacesNothing) {
  namespace fs = std::filesystem;
  const testing::TempDir dir;
  const testing::ProgramResult full =
      testing::RunningMoonform({"--print-form", dir / "full"}, "", LimitFilesTo4000Bytes).Wait();
  EXPECT_EQ(full.exit_code, 74) << full.err;
  EXPECT_TRUE(fs::is_empty(dir.path() / "full")) << "half a form was left";
  EXPECT_EQ(testing::RunMoonform({"--print-form", dir / "full"}).exit_code, 0);

  const char* asan = std::getenv("ASAN_OPTIONS");
  testing::RunningMoonform late(
      {"--print-form", dir / "late"}, "", nullptr,
      {"strace", "-f", "-qq", "-o", "/dev/null", "-E",
       std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") + "detect_leaks=0",
       "-e", "inject=rename,renameat,renameat2,link,linkat:delay_enter=1000000"});
  // Once the first file is being written, another program makes form.toml.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  std::error_code ignored;
  while (
      !(fs::exists(dir.path() / "late", ignored) && !fs::is_empty(dir.path() / "late", ignored)) &&
      std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  dir.Write("late/form.toml", "mine\n");
  const testing::ProgramResult r = late.Wait();
  EXPECT_EQ(r.exit_code, 73) << r.err;
  EXPECT_EQ(testing::ReadFile(dir.path() / "late/form.toml"), "mine\n");
  EXPECT_FALSE(fs::exists(dir.path() / "late/logo.png")) << "half a form was left";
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

std::string Repeated(const std::string& part, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += part;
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
       "banner =", "U+65E5 CJK UNIFIED IDEOGRAPH-65E5, which code page 437 lacks"},
      // A character the font lacks is named as Unicode names it.
      {"CurlyQuoteInAPrompt",
       SmallForm("", "", "",
                 "[[role]]\nname = \"x\"\nheader = \"h\"\n[[role.question]]\nlabel = \"l\"\n"
                 "prompt = \"it\xe2\x80\x99s?\"\n"),
       "prompt = \"it", "holds U+2019 RIGHT SINGLE QUOTATION MARK, which the pixel font"},
      {"LineEndInAPrompt",
       SmallForm("", "", "",
                 "[[role]]\nname = \"x\"\nheader = \"h\"\n[[role.question]]\nlabel = \"l\"\n"
                 "prompt = \"a\\nb\"\n"),
       "prompt = \"a", "holds U+000A (a line end, \\n)"},
      {"UnclosedString", SmallForm("title = \"Kilobyte Hill\n"),
       "title = ", "a string is not closed on line 2"},
      {"UnclosedLiteralString", SmallForm("title = 'Kilobyte Hill\n"),
       "title = ", "a string is not closed on line 2"},
      {"BannerTooWideWithTheFileName",
       SmallForm(
           "", "", "",
           "[file]\nextension = \".MEMBERS\"\nbanner = \"" + std::string(240, '=') + "{file}\"\n"),
       "banner =", "longer than 255 characters with the file's name"},
      {"MissingPicture", SmallForm("[logo]\npicture = \"gone.png\"\n"), "gone.png",
       "can't be read"},
      {"PictureOutsideTheFolder", SmallForm("[logo]\npicture = \"../logo.png\"\n"), "../logo.png",
       "form's folder"},
      {"OversizedPicture", SmallForm("[logo]\npicture = \"wide.png\"\n"), "wide.png",
       "at most 4096 x 4096"},
      {"NotAPicture", SmallForm("[logo]\npicture = \"text.png\"\n"), "text.png", "not a PNG"},
      // Keys of so many parts that toml++'s recursion over them would
      // overflow the stack, in a key, a table's name and an inline table.
      {"DeepDottedKey", "format = 1\n" + Repeated("a.", 200000) + "b = 1\n", "a.a.",
       "more than 8 dotted parts"},
      {"DeepTableName", "format = 1\n[" + Repeated("a.", 30000) + "a]\n", "[a.a.",
       "more than 8 dotted parts"},
      {"DeepInlineKey", "format = 1\nx = {" + Repeated("a.", 30000) + "b = 1}\n", "x = {",
       "more than 8 dotted parts"},
      {"DeepQuotedKey", "format = 1\n" + Repeated("\"a\".", 30000) + "b = 1\n", "\"a\".",
       "more than 8 dotted parts"},
  };
  const testing::TempDir dir;
  // Pictures for the picture cases: one wider than the limit, one that isn't.
  std::string why;
  const std::vector<std::uint8_t> wide(2 * 4097, 255);
  const auto png = png::EncodeGrayAlphaPng(wide.data(), 4097, 1, &why);
  std::filesystem::create_directories(dir.path() / "form");
  dir.Write("form/wide.png", std::string(png.begin(), png.end()));
  dir.Write("form/text.png", "not a picture");
  dir.Write("logo.png", "");
  const std::string keys = dir.Write("leave.keys", "key Down\nkey Enter\nwait 400\n");

  for (const BadForm& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string form = dir.Write("form/form.toml", c.text);
    const std::size_t at = c.text.find(c.at);
    ASSERT_NE(at, std::string::npos);
    const int line =
        1 + static_cast<int>(
                std::count(c.text.begin(), c.text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));

    std::set<std::filesystem::path> before;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path()))
      before.insert(e.path());
    const auto run = testing::RunMoonform(
        {"--form", "form/form.toml", "--headless", "--keys", keys, "--shots", "shots"},
        dir.path().string());
    EXPECT_EQ(run.exit_code, 65);
    const std::string where = "form/form.toml:" + std::to_string(line) + ":";
    EXPECT_EQ(run.err.rfind(where, 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.what), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
    std::set<std::filesystem::path> after;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path()))
      after.insert(e.path());
    EXPECT_EQ(after, before) << "a bad form wrote something";
  }
}

// An explicit x list made for other words: glyphs drawn over each other, or
// a gap inside a word that reads as a word gap, warn with the way out; the
// form still checks.
TEST(FormFileTest, ColumnsMadeForOtherWordsWarn) {
  struct Case {
    const char* name;
    std::string role;  // the role's name and layout keys
    std::string warning;
  };
  const std::vector<Case> cases{
      {"RenamedKeepsTheOldColumns", "name = \"fixer\"\nrow = 100\nx = [140, 148, 156, 164, 172]\n",
       "leaves 5 blank columns between 'i' and 'x' in 'fixer', which reads as a word gap; delete "
       "x, start and row to let moonform lay out your own words"},
      {"Overlapping", "name = \"dot\"\nrow = 100\nx = [140, 144, 152]\n",
       "draws 'd' and 'o' in 'dot' over each other; delete x, start and row"},
      {"SpacedByHand", "name = \"coder\"\nrow = 100\nx = [140, 148, 156, 164, 172]\n", ""},
      {"WordsApart", "name = \"a b\"\nrow = 100\nx = [140, 160]\n", ""},
  };
  const testing::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string form =
        "format = 1\n[[common]]\nprompt = \"handle?\"\nlabel = \"Handle\"\n[[role]]\n" + c.role +
        "header = \"h\"\n[[role.question]]\nprompt = \"why?\"\nlabel = \"Why\"\n"
        "[leave]\nname = \"leave\"\n";
    const std::string path = dir.Write("form.toml", form);
    const auto run = testing::RunMoonform({"--check-form", path});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    if (c.warning.empty()) {
      EXPECT_EQ(run.err, "");
    } else {
      EXPECT_NE(run.err.find(":8:5: warning: x in [[role]] " + c.warning), std::string::npos)
          << run.err;
    }
  }
}

// A form's folder given for its file is named as such, with or without a
// slash after it; a byte-order mark before a form is no fault.
TEST(FormFileTest, AFolderIsNamedAndAByteOrderMarkIsSkipped) {
  const testing::TempDir dir;
  std::filesystem::create_directories(dir.path() / "club");
  dir.Write("club/form.toml", "\xEF\xBB\xBF" + SmallForm());
  for (const std::string given : {"club", "club/"}) {
    const auto run = testing::RunMoonform({"--check-form", given}, dir.path().string());
    EXPECT_EQ(run.exit_code, 65);
    EXPECT_EQ(run.err, given + ": a folder: did you mean club/form.toml?\n");
  }
  const auto run = testing::RunMoonform({"--check-form", "club/form.toml"}, dir.path().string());
  EXPECT_EQ(run.exit_code, 0) << run.err;
}

// "{file}" in the banner is the file's whole name, as in the closing lines.
TEST(FormFileTest, TheBannerNamesTheFile) {
  const testing::TempDir dir;
  std::filesystem::create_directories(dir.path() / "form");
  dir.Write("form/form.toml",
            SmallForm("", "", "", "[file]\nextension = \".CLUB\"\nbanner = \"== {file} ==\"\n"));
  const std::string keys =
      dir.Write("keys", "key Enter\ntype Night Owl\nkey Enter\ntype asm\nkey Enter\nwait 400\n");
  const auto run = testing::RunMoonform({"--form", "form/form.toml", "--headless", "--keys", keys},
                                        dir.path().string());
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::string file = testing::ReadFile(dir.path() / "Night_Ow.CLUB");
  EXPECT_EQ(file.substr(0, file.find("\r\n")), "== Night_Ow.CLUB ==");
}

// A gray picture's PNG bytes.
std::string GrayPng(int width, int height, std::uint8_t level) {
  std::vector<std::uint8_t> gray_alpha;
  for (int i = 0; i < width * height; ++i) gray_alpha.insert(gray_alpha.end(), {level, 255});
  std::string why;
  const auto png = png::EncodeGrayAlphaPng(gray_alpha.data(), width, height, &why);
  return std::string(png.begin(), png.end());
}

// Swaps the two names (renameat2's exchange) until `done`; counts the swaps.
void KeepSwapping(const std::filesystem::path& a, const std::filesystem::path& b,
                  const std::atomic<bool>& done, long& swaps) {
  while (!done.load()) {
    if (::syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0)
      ++swaps;
  }
}

// Loads `form` 200 times in a child process while `a` and `b` keep swapping
// places; each load must come back within the bound and read no picture but
// `inside` (or refuse the form). Returns "" or what went wrong.
std::string LoadWhileSwapping(const std::string& form, const Form::Logo& inside,
                              const Form::Logo& outside, const std::filesystem::path& a,
                              const std::filesystem::path& b) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    for (int i = 0; i < 200; ++i) {
      const FormResult read = LoadFormFile(form);
      if (read.form && read.form->logo == outside) ::_exit(1);
      if (read.form && read.form->logo != inside) ::_exit(2);
    }
    ::_exit(0);
  }
  std::atomic<bool> done{false};
  long swaps = 0;
  std::thread swapper(KeepSwapping, a, b, std::cref(done), std::ref(swaps));
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      done = true;
      swapper.join();
      if (swaps % 2 == 1) {
        ::syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
      }
      return "a load hung";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  done = true;
  swapper.join();
  // Back as they were, whichever way the last swap left them.
  if (swaps % 2 == 1) {
    ::syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
  }
  if (!WIFEXITED(status)) return "the loads ended by signal " + std::to_string(WTERMSIG(status));
  switch (WEXITSTATUS(status)) {
    case 0:
      return "";
    case 1:
      return "a picture outside the form's folder was read";
    default:
      return "another picture than the form's was read";
  }
}

// The picture is read as the form's folder is when it is opened, once: a
// folder on its path swapped for a link to outside after the form named it,
// or a FIFO swapped in for it, is refused (or missed), never read, and no
// load waits on a FIFO.
TEST(FormFileTest, ThePictureIsReadBeneathTheFolderWhateverIsSwappedIn) {
  namespace fs = std::filesystem;
  const testing::TempDir dir;
  fs::create_directories(dir.path() / "form/sub");
  fs::create_directories(dir.path() / "outside");
  dir.Write("form/sub/logo.png", GrayPng(2, 1, 40));
  dir.Write("outside/logo.png", GrayPng(3, 1, 250));
  dir.Write("outside/form.toml", SmallForm("[logo]\npicture = \"logo.png\"\n"));
  const std::string form =
      dir.Write("form/form.toml", SmallForm("[logo]\npicture = \"sub/logo.png\"\n"));
  const FormResult inside = LoadFormFile(form);
  const FormResult outside = LoadFormFile(dir / "outside/form.toml");
  ASSERT_TRUE(inside.form && outside.form);
  ASSERT_NE(inside.form->logo, outside.form->logo);

  // The folder and a link to outside trade places.
  fs::create_directory_symlink(dir.path() / "outside", dir.path() / "form/link");
  EXPECT_EQ(LoadWhileSwapping(form, inside.form->logo, outside.form->logo, dir.path() / "form/sub",
                              dir.path() / "form/link"),
            "");
  // The picture and a FIFO trade places.
  fs::remove(dir.path() / "form/link");
  ASSERT_EQ(::mkfifo((dir / "form/sub/fifo").c_str(), 0600), 0);
  EXPECT_EQ(LoadWhileSwapping(form, inside.form->logo, outside.form->logo,
                              dir.path() / "form/sub/logo.png", dir.path() / "form/sub/fifo"),
            "");
  // And the form itself with a FIFO.
  ASSERT_EQ(::mkfifo((dir / "form/fifo.toml").c_str(), 0600), 0);
  EXPECT_EQ(LoadWhileSwapping(form, inside.form->logo, outside.form->logo,
                              dir.path() / "form/form.toml", dir.path() / "form/fifo.toml"),
            "");
}

// Every text from a form or a name the user gave that a fault line quotes is
// escaped (C0, DEL, C1 and bidirectional controls: a key that retitled a
// non-UTF-8 xterm, a file name with a line break and an escape), a quoted
// text is cut short, and a form of thousands of faults says twenty and how
// many more.
TEST(FormFileTest, FaultLinesAreEscapedAndBounded) {
  const testing::TempDir dir;
  std::string many;
  for (int i = 0; i < 60000; ++i) many += "k" + std::to_string(i) + " = 1\n";
  const struct {
    const char* name;
    std::string file;  // in the folder
    std::string text;  // empty: no such file
    int lines;
    const char* what;
  } cases[] = {
      {"a C1 control in a key", "c1.toml", SmallForm("\"\\u009D2;evil\\u009C\" = 1\n"), 1,
       "\\xC2\\x9D2;evil"},
      {"bidirectional controls in a key", "bidi.toml", SmallForm("\"a\\u202Eb\\u2066c\" = 1\n"), 1,
       "aU+202EbU+2066c"},
      {"a key of 900 KB", "long.toml", SmallForm(std::string(900000, 'k') + " = 1\n"), 1, "kkk..."},
      {"60,000 faults", "many.toml", SmallForm(many), 21, "and 59980 more faults"},
      {"a name with a line break and an escape", "new\nline\x1b[31m.toml", "", 1,
       "new\\x0Aline\\x1B[31m.toml"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / c.file;
    if (!c.text.empty()) dir.Write(c.file, c.text);
    const auto run = testing::RunMoonform({"--check-form", path});
    EXPECT_EQ(run.exit_code, 65);
    EXPECT_EQ(static_cast<int>(std::count(run.err.begin(), run.err.end(), '\n')), c.lines)
        << run.err.substr(0, 500);
    EXPECT_NE(run.err.find(c.what), std::string::npos) << run.err.substr(0, 500);
    // Each line as a terminal may show it (the fuzzer's rule), and short.
    for (std::size_t at = 0, end; at < run.err.size(); at = end + 1) {
      end = run.err.find('\n', at);
      if (end == std::string::npos) end = run.err.size();
      const std::string_view line = std::string_view(run.err).substr(at, end - at);
      EXPECT_EQ(fuzz::TerminalSafe(line), "") << line.substr(0, 300);
      EXPECT_LT(line.size(), 400u) << line.substr(0, 300);
    }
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

// The characters a "has ..." list of a fault names ("a..i, k..p, 3 and ?",
// with a note that capitals draw the small letters), as the reader of the
// message takes them.
struct NamedCharacters {
  std::set<char> characters;
  bool capitals = false;
};

NamedCharacters ExpandList(std::string_view list) {
  NamedCharacters named;
  std::istringstream words{std::string(list)};
  for (std::string token; words >> token;) {
    if (token.size() > 1 && token.back() == ',') token.pop_back();
    if (token.size() == 1) {
      named.characters.insert(token[0]);
    } else if (token.size() == 4 && token.substr(1, 2) == "..") {
      for (char c = token[0]; c <= token[3]; ++c) named.characters.insert(c);
    } else if (token.find("capitals") != std::string::npos) {
      named.capitals = true;
    }
  }
  return named;
}

TEST(FormFileTest, AGlyphTheFontLacksIsNamedWithTheCharactersItHas) {
  const auto read = [](const std::string& glyphs, char c) {
    const std::string text = c == '"' || c == '\\' ? std::string("\\") + c : std::string(1, c);
    return ParseForm(
        SmallForm("glyphs = \"" + glyphs + "\"\n", "", "",
                  "[[role]]\nname = \"x\"\nheader = \"h\"\n[[role.question]]\nlabel = \"l\"\n"
                  "prompt = \"" +
                      text + "\"\n"),
        [](const std::string&, std::string*) { return std::optional<Picture>(); });
  };
  const struct {
    const char* glyphs;
    const char* list_starts;  // after it, the glyphs' own list
    const char* list_ends;
  } cases[] = {
      {"original", "; it has ", "; glyphs"},
      {"extended", "glyphs = \"extended\" has ", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.glyphs);
    // ` is in neither set.
    const FormResult lacking = read(c.glyphs, '`');
    ASSERT_EQ(lacking.problems.size(), 1u);
    const std::string& what = lacking.problems.front().what;
    const std::size_t start = what.find(c.list_starts);
    ASSERT_NE(start, std::string::npos) << what;
    const std::size_t from = start + std::string_view(c.list_starts).size();
    const std::size_t to = *c.list_ends ? what.find(c.list_ends, from) : what.size();
    ASSERT_NE(to, std::string::npos) << what;
    const NamedCharacters named = ExpandList(std::string_view(what).substr(from, to - from));
    for (char ch = '!'; ch <= '~'; ++ch) {
      const bool listed = named.characters.count(ch) != 0 ||
                          (named.capitals && std::isupper(ch) &&
                           named.characters.count(static_cast<char>(std::tolower(ch))) != 0);
      EXPECT_EQ(read(c.glyphs, ch).form.has_value(), listed) << "'" << ch << "' in " << what;
    }
  }
}

Picture Gray(int width, int height, std::uint8_t level, std::uint8_t alpha = 255) {
  Picture p{width, height, {}};
  for (int i = 0; i < width * height; ++i)
    p.rgba.insert(p.rgba.end(), {level, level, level, alpha});
  return p;
}

TEST(FormFileTest, PicturesAreFittedCentredAndTurnedToGrayEntries) {
  // 144 x 47 comes back as it is; a level darker than entry 32 is sky.
  Picture exact = Gray(kLogoWidth, kLogoHeight, 200);
  exact.rgba[0] = exact.rgba[1] = exact.rgba[2] = 10;
  exact.rgba[4] = exact.rgba[5] = exact.rgba[6] = 32;
  const Form::Logo same = FitLogo(exact);
  EXPECT_EQ(same[0], 0);
  EXPECT_EQ(same[1], 32);
  EXPECT_EQ(same[2], 200);
  EXPECT_EQ(same.back(), 200);

  // Twice the size, in 2 x 2 blocks of 100 and 200 columns: each block is
  // their mean.
  Picture twice = Gray(2 * kLogoWidth, 2 * kLogoHeight, 100);
  for (std::size_t i = 0; i < twice.rgba.size(); i += 8)
    twice.rgba[i] = twice.rgba[i + 1] = twice.rgba[i + 2] = 200;
  EXPECT_EQ(FitLogo(twice)[kLogoWidth * 10 + 7], 150);

  // A tall picture stands over the menu, its middle the screen's (column
  // 160, the box's 65), the box's sides background.
  const Form::Logo tall = FitLogo(Gray(10, 47, 255));
  EXPECT_EQ(tall[kLogoWidth * 20 + 59], 0);
  EXPECT_EQ(tall[kLogoWidth * 20 + 60], 255);
  EXPECT_EQ(tall[kLogoWidth * 20 + 69], 255);
  EXPECT_EQ(tall[kLogoWidth * 20 + 70], 0);
  EXPECT_EQ(kLogoLeft + 65, 160);

  // Alpha blends onto the sky's black; what is darker than entry 32 is sky.
  struct Blend {
    std::uint8_t level, alpha, index;
  };
  for (const Blend& b : {Blend{255, 0, 0}, Blend{0, 255, 0}, Blend{255, 128, 128},
                         Blend{200, 64, 50}, Blend{255, 31, 0}, Blend{255, 32, 32}}) {
    EXPECT_EQ(FitLogo(Gray(4, 4, b.level, b.alpha))[kLogoWidth * 20 + 65], b.index)
        << int(b.level) << " at alpha " << int(b.alpha);
  }
}

// The logo box as text, a row a line, each entry in hex.
std::string LogoText(const Form::Logo& logo) {
  std::string out;
  char hex[4];
  for (int y = 0; y < kLogoHeight; ++y) {
    for (int x = 0; x < kLogoWidth; ++x) {
      std::snprintf(hex, sizeof hex, "%02x", logo[static_cast<std::size_t>(y * kLogoWidth + x)]);
      out += hex;
    }
    out += '\n';
  }
  return out;
}

// Two pictures as an author's image program makes them, fitted as golden
// boxes: a word with anti-aliased edges on a transparent ground, and a
// half-transparent plate under an opaque square. Their edges and the plate
// blend; the sky shows around them.
TEST(FormFileTest, AntiAliasedAndHalfTransparentLogosBlend) {
  Picture word = Gray(120, 24, 255, 0);
  for (int y = 6; y < 18; ++y) {
    for (int x = 10; x < 110; ++x) {
      const bool edge = y == 6 || y == 17 || x == 10 || x == 109;
      word.rgba[static_cast<std::size_t>(y * 120 + x) * 4 + 3] = edge ? 96 : 255;
    }
  }
  Picture plate = Gray(60, 30, 255, 128);
  for (int y = 10; y < 20; ++y) {
    for (int x = 25; x < 35; ++x) {
      std::uint8_t* p = &plate.rgba[static_cast<std::size_t>(y * 60 + x) * 4];
      p[0] = p[1] = p[2] = 200;
      p[3] = 255;
    }
  }
  testing::ExpectGolden("forms/logo-anti-aliased.txt", LogoText(FitLogo(word)));
  testing::ExpectGolden("forms/logo-half-transparent.txt", LogoText(FitLogo(plate)));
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
  for (const std::string shot : {"menu", "question"}) {
    SCOPED_TRACE(shot);
    const std::string got_path = dir / ("shots/" + shot + ".png");
    const std::string want_path = fixtures + "kilobyte-hill-" + shot + ".png";
    if (testing::UpdatingFixtures())
      std::filesystem::copy_file(got_path, want_path,
                                 std::filesystem::copy_options::overwrite_existing);
    const testing::Image got = testing::ReadIndexedPng(got_path);
    const testing::Image want = testing::ReadIndexedPng(want_path);
    ASSERT_TRUE(got.ok && want.ok);
    EXPECT_EQ(got.pixels, want.pixels);
    EXPECT_EQ(got.palette, want.palette);
  }
}

// The form fuzzers' seed corpora and what they found worth keeping: every
// input keeps the reader's promises (fuzz/form_harness.h), and every form
// read plays through with the input's keys keeping the show's
// (fuzz/show_harness.h).
TEST(FormFuzzCorpusTest, EveryInputKeepsThePromises) {
  using Check = std::string (*)(std::span<const std::uint8_t>);
  const struct {
    const char* folder;
    Check check;
    int at_least;
  } corpora[] = {
      {"form",
       [](std::span<const std::uint8_t> b) { return fuzz::CheckFormInput(b.data(), b.size()); }, 4},
      {"form_show", [](std::span<const std::uint8_t> b) { return fuzzing::RunFuzzedFormShow(b); },
       3},
  };
  for (const auto& corpus : corpora) {
    int inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(MOONFORM_FUZZ_CORPUS) +
                                                                 "/" + corpus.folder)) {
      SCOPED_TRACE(entry.path().string());
      const std::string bytes = testing::ReadFile(entry.path().string());
      EXPECT_EQ(corpus.check({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}),
                "");
      ++inputs;
    }
    EXPECT_GE(inputs, corpus.at_least) << corpus.folder;
  }
}

}  // namespace
}  // namespace moonform::formfile
