// SPDX-License-Identifier: GPL-2.0-or-later
#include "appfile/app_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "form/builtin_form.h"
#include "pc/cp437.h"
#include "platform/halt.h"
#include "support/answers.h"
#include "support/builtin.h"
#include "support/fakes.h"
#include "support/files.h"

namespace moonform {
namespace {

using testing::NightOwl;
using testing::Padded;
using testing::ReadBytes;

using Bytes = std::vector<std::uint8_t>;

const std::string kGoldenPath = std::string(MOONFORM_FIXTURES) + "/appfile/Night_Ow.APP";

// Every slot holds a text that names its slot.
Answers Numbered() {
  Answers a;
  for (int n = 1; n <= 9; ++n) a[n] = Padded("answer of slot " + std::to_string(n));
  return a;
}

void WriteApplication(platform::FileSystem& files, const Answers& answers, int role,
                      std::string* app_name = nullptr) {
  AppFile file(files, answers, BuiltinForm());
  file.OpenAppFile();
  file.WriteRoleSection(role);
  file.CloseAppFile();
  if (app_name) *app_name = file.AppName;
}

// The file's lines, split at CR LF (which every line, the last included, ends
// with).
std::vector<std::string> Lines(const Bytes& bytes) {
  std::vector<std::string> lines;
  std::string text(bytes.begin(), bytes.end());
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  EXPECT_EQ(start, text.size()) << "text after the last CR LF";
  return lines;
}

TEST(AppFileTest, NightOwlCourierMatchesTheGoldenFile) {
  testing::MemoryFileSystem files;
  std::string app_name;
  WriteApplication(files, NightOwl(), testing::kCourier, &app_name);

  EXPECT_EQ(app_name, "Night_Ow");
  EXPECT_EQ(files.name, "Night_Ow.APP");
  ASSERT_EQ(files.files.count("Night_Ow.APP"), 1u);
  const Bytes& written = files.files["Night_Ow.APP"];

  if (std::getenv("MOONFORM_UPDATE_FIXTURES")) {
    std::ofstream(kGoldenPath, std::ios::binary)
        .write(reinterpret_cast<const char*>(written.data()),
               static_cast<std::streamsize>(written.size()));
  }
  const Bytes golden = ReadBytes(kGoldenPath);
  ASSERT_EQ(golden.size(), 1246u) << kGoldenPath;
  EXPECT_EQ(written, golden);
}

struct RoleCase {
  int role;
  const char* name;
  std::size_t bytes;
  std::size_t lines;
  const char* header;
  const char* last_label;  // UTF-8
  int last_slot;
};

TEST(AppFileTest, EachRoleHasItsSizeAndItsSection) {
  const RoleCase cases[] = {
      {testing::kCoder, "Coder", 1228, 31, "He want code for us!!!",
       "■ How much rels he can make per month ■", 8},
      {testing::kCourier, "Courier", 1246, 31, "He want play courier for us!!!",
       "■ How much Boards he can call per month ■", 8},
      {testing::kWriter, "Writer", 1201, 31, "He want write for us!!!",
       "■ How much rels can he make per month ■", 8},
      {testing::kDistro, "Distro", 1272, 33, "He want to become Distro !!!",
       "■ Uploads in MB per day ■", 9},
  };
  for (const RoleCase& c : cases) {
    SCOPED_TRACE(c.name);
    testing::MemoryFileSystem files;
    const Answers answers = Numbered();
    WriteApplication(files, answers, c.role);
    const Bytes& bytes = files.files[files.name];
    EXPECT_EQ(bytes.size(), c.bytes);
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0x1A), 0) << "end-of-file character";

    const std::vector<std::string> lines = Lines(bytes);
    ASSERT_EQ(lines.size(), c.lines);
    EXPECT_EQ(lines[13], answers[1]);  // line 14: the handle
    EXPECT_EQ(lines[15], answers[2]);  // line 16: the affiliations
    EXPECT_EQ(lines[17], c.header);    // line 18
    EXPECT_EQ(lines[18], "");
    // Lines 20 on: label, then the answer of slots 3, 4, ... in order.
    for (int slot = 3; slot <= c.last_slot; ++slot)
      EXPECT_EQ(lines[static_cast<std::size_t>(2 * slot + 14)], answers[slot]) << "slot " << slot;
    EXPECT_EQ(lines[lines.size() - 2], pc::Utf8ToCp437(c.last_label));
  }
}

// Every byte of an answer as the file carries it: the control characters
// 0..31 and DEL as underscores, every other byte (code page 437's letters,
// signs and graphics, 255 too) as stored; the line keeps its 40 characters.
TEST(AppFileTest, AnAnswersControlBytesAreUnderscoresInTheFile) {
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    Answers answers = Numbered();
    answers[3] = Padded(std::string("a") + static_cast<char>(b) + "z");
    testing::MemoryFileSystem files;
    WriteApplication(files, answers, testing::kCoder);
    const std::vector<std::string> lines = Lines(files.files[files.name]);
    const char expected = b <= 31 || b == 127 ? '_' : static_cast<char>(b);
    EXPECT_EQ(lines[20], Padded(std::string("a") + expected + "z"));
    EXPECT_EQ(files.files[files.name].size(), 1228u);
  }
}

// An applicant who types a terminal's own sequences (a new window title, a
// cleared screen, the bell) gets a file that a terminal or a board showing
// ANSI reads as plain text: the fixture is the golden Courier file with such
// affiliations and a handle that starts with a full stop, its file name not
// a hidden one.
TEST(AppFileTest, TerminalSequencesTypedIntoAnswersAreInert) {
  const std::string fixture = std::string(MOONFORM_FIXTURES) + "/appfile/control_bytes.APP";
  Answers answers = NightOwl();
  answers[1] = Padded(".Night Owl");
  answers[2] = Padded("\x1b]0;PWNED\x07\x1b[2J");
  answers[4] = Padded(std::string("two\0H\x7f sysops", 13));
  testing::MemoryFileSystem files;
  std::string app_name;
  WriteApplication(files, answers, testing::kCourier, &app_name);
  EXPECT_EQ(app_name, "_Night_O");
  const Bytes& written = files.files["_Night_O.APP"];
  if (std::getenv("MOONFORM_UPDATE_FIXTURES")) {
    std::ofstream(fixture, std::ios::binary)
        .write(reinterpret_cast<const char*>(written.data()),
               static_cast<std::streamsize>(written.size()));
  }
  EXPECT_EQ(written, ReadBytes(fixture));
  EXPECT_EQ(written.size(), 1246u);
  for (const std::uint8_t b : written) {
    EXPECT_TRUE(b >= 32 || b == '\r' || b == '\n') << int(b);
    EXPECT_NE(b, 127);
  }
}

TEST(AppFileTest, AppNameCases) {
  struct Case {
    std::string handle;  // as typed, code page 437
    std::string app_name;
  };
  const Case cases[] = {
      {"Bob", "Bob_____"},              // short handle
      {"Night Owl", "Night_Ow"},        // a blank
      {"Hyperion Knight", "Hyperion"},  // only 8 count
      {"a/b/c", "a_b_c___"},            // slash
      {"..\\win", "_._win__"},          // backslash; a leading full stop
      {".profile", "_profile"},         // never a hidden file's name
      {"a.b.c", "a.b.c___"},            // full stops further on kept
      {"a*b?c\"d<", "a_b_c_d_"},        // no DOS name holds these
      {"x>y|z~", "x_y_z___"},           // nor a browser's download
      {"\xFF"
       "Bob",
       "_Bob____"},  // a leading no-break space
      {"Bob\xFF"
       "x",
       "Bob\xFF"
       "x___"},                                  // one further on kept
      {"C:LPT1", "C_LPT1__"},                    // colon
      {"\tT\x1bx\x03y\x1f", "_T_x_y__"},         // control characters
      {std::string("\0Hacker", 7), "_Hacker_"},  // the 0 of an Up arrow
      {"J\x81rgen", "J\x81rgen__"},              // u-umlaut kept
      {"Zer0-Kool!", "Zer0-Koo"},                // other signs kept
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.handle);
    EXPECT_EQ(FormAppName(Padded(c.handle)), c.app_name);

    Answers answers = Numbered();
    answers[1] = Padded(c.handle);
    testing::MemoryFileSystem files;
    std::string app_name;
    WriteApplication(files, answers, testing::kWriter, &app_name);
    EXPECT_EQ(app_name, c.app_name);
    EXPECT_EQ(files.name, c.app_name + ".APP");
    // The handle line shows the handle as typed (its control characters as
    // underscores), not the name.
    EXPECT_EQ(Lines(files.files[files.name])[13], AnswerInFile(answers[1]));
  }
}

TEST(AppFileTest, BannerKeepsItsFrameAndLetterBand) {
  const std::string top =
      pc::Utf8ToCp437("                     ╔══─────··                 ··─────══╗");
  const std::string bottom =
      pc::Utf8ToCp437("                     ╚══─────··                 ··─────══╝");
  EXPECT_EQ(testing::AppBannerLine(1), top);
  EXPECT_EQ(testing::AppBannerLine(8), bottom);
  const std::uint8_t frame[] = {0xBA, 0xB3, 0xFA, 0xFA, 0xB3, 0xBA};  // ║ │ · · │ ║
  for (int n = 2; n <= 7; ++n) {
    SCOPED_TRACE(n);
    const std::string line = testing::AppBannerLine(n);
    ASSERT_EQ(line.size(), 58u);
    EXPECT_EQ(line.substr(0, 21), std::string(21, ' '));
    // Columns are counted from 1.
    auto at = [&](int column) {
      return static_cast<std::uint8_t>(line[static_cast<std::size_t>(column - 1)]);
    };
    EXPECT_EQ(at(22), frame[n - 2]);
    EXPECT_EQ(at(58), frame[n - 2]);
    for (int column : {23, 33, 34, 44, 45, 57}) EXPECT_EQ(at(column), ' ') << column;
    for (int column = 24; column <= 56; ++column) {
      const std::uint8_t c = at(column);
      EXPECT_TRUE(c == ' ' || c == 0xDB || c == 0xDF || c == 0xDC) << column;
    }
  }
  for (int n = 9; n <= 11; ++n) EXPECT_EQ(testing::AppBannerLine(n).size(), 58u);
  EXPECT_EQ(testing::AppBannerLine(9).substr(27, 26),
            pc::Utf8ToCp437("VΣLVΣΓΣD M00∩LiΓ WÆ∩DΣRΣRS"));
  EXPECT_EQ(testing::AppBannerLine(9).substr(27, 26),
            "V\xE4LV\xE4\xE2\xE4"
            "D M00\xEFLi\xE2 W\x92\xEF"
            "D\xE4R\xE4RS");
}

// "Runtime error NNN at SSSS:OOOO.": three decimal digits, four and four
// upper-case hexadecimal digits.
bool IsRuntimeErrorReport(const std::string& m) {
  const std::string form = "Runtime error ddd at hhhh:hhhh.";
  if (m.size() != form.size()) return false;
  for (std::size_t i = 0; i < m.size(); ++i) {
    const char c = m[i];
    const bool ok = form[i] == 'd'   ? c >= '0' && c <= '9'
                    : form[i] == 'h' ? (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')
                                     : c == form[i];
    if (!ok) return false;
  }
  return true;
}

// The operations the file makes for a role: the create, every line, the close.
int OperationsOf(int role) {
  return 1 + (role == testing::kDistro ? 33 : 31) + 1;
}

TEST(AppFileTest, EveryFailedOperationEndsTheRunWithItsOwnReport) {
  std::set<std::string> places;
  for (int role : {testing::kCoder, testing::kCourier, testing::kWriter, testing::kDistro}) {
    for (int op = 1; op <= OperationsOf(role); ++op) {
      SCOPED_TRACE("role " + std::to_string(static_cast<int>(role)) + " operation " +
                   std::to_string(op));
      // Error numbers of one, two and three digits.
      const int error = op == 1 ? 5 : op % 3 == 0 ? 150 : op % 3 == 1 ? 101 : 3;
      std::string message;
      for (int run = 0; run < 2; ++run) {
        testing::MemoryFileSystem files;
        const Bytes earlier = {'o', 'l', 'd', '\r', '\n'};
        files.files["Night_Ow.APP"] = earlier;
        files.FailAt(op, error);
        try {
          WriteApplication(files, NightOwl(), role);
          ADD_FAILURE() << "no failure reported";
        } catch (const platform::ShowHalted& halted) {
          EXPECT_EQ(halted.exit_code(), error);
          EXPECT_TRUE(IsRuntimeErrorReport(halted.message())) << halted.message();
          char number[8];
          std::snprintf(number, sizeof number, " %03d ", error);
          EXPECT_NE(halted.message().find(number), std::string::npos) << halted.message();
          if (run == 0) message = halted.message();
          EXPECT_EQ(halted.message(), message) << "the same in every run";
        }
        EXPECT_EQ(files.operations, op) << "nothing after the failed operation";
        EXPECT_EQ(files.files["Night_Ow.APP"], earlier);
      }
      // The create and the 17 lines `OpenAppFile` writes are the same checks for
      // every role; everything after them is the role's own.
      const std::string place = message.substr(message.size() - 10);
      if (role == testing::kCoder || op > 18) {
        EXPECT_TRUE(places.insert(place).second) << "place used twice: " << place;
      } else {
        EXPECT_EQ(places.count(place), 1u) << place;
      }
    }
  }
}

TEST(AppFileTest, ReportFormat) {
  EXPECT_EQ(RuntimeErrorReport(5, {0x0B9E, 0x0031}), "Runtime error 005 at 0B9E:0031.");
  EXPECT_EQ(RuntimeErrorReport(150, {0xABCD, 0x00EF}), "Runtime error 150 at ABCD:00EF.");
}

}  // namespace
}  // namespace moonform
