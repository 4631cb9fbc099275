// SPDX-License-Identifier: GPL-2.0-or-later
#include "board/application/application_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "appfile/app_file.h"
#include "application_harness.h"
#include "board/accounts/secrets.h"
#include "form/builtin_form.h"
#include "pc/cp437.h"
#include "support/answers.h"
#include "support/fakes.h"
#include "support/files.h"

namespace moonform::board {
namespace {

using moonform::testing::NightOwl;
using moonform::testing::Padded;

// The built-in form's roles by their menu lines.
constexpr int kCoder = 1;
// Roles count from 1 while `form.roles` counts from 0, so role 2 is `form.roles[1]`; `RoleAt`
// takes the number counted from 1.
constexpr int kCourier = 2;

// The file the show writes for `answers` and `role` of `form`.
std::string Written(const Answers& answers, int role, const Form& form = BuiltinForm()) {
  moonform::testing::MemoryFileSystem files;
  AppFile file(files, answers, form);
  // The three calls follow the file's own order: the opening lines with the banner and the common
  // answers, then the role's header and questions, then the close. The bytes are taken only after
  // the close.
  file.OpenAppFile();
  file.WriteRoleSection(role);
  file.CloseAppFile();
  return std::string(files.bytes.begin(), files.bytes.end());
}

// The file's lines without their CR LF.
std::vector<std::string> Lines(const std::string& file) {
  std::vector<std::string> lines;
  // `start` moves past each CR LF found, and the loop ends when there is none left. Text after the
  // last CR LF is dropped without a word, so this suits only whole files such as those `Written`
  // returns.
  for (std::size_t start = 0, end; (end = file.find("\r\n", start)) != std::string::npos;
       start = end + 2)
    lines.push_back(file.substr(start, end - start));
  return lines;
}
// The inverse of `Lines` for a file that ends in CR LF: every line, the last included, gets its
// line end back, so a case below differs from a good file only by its own change.
std::string Joined(const std::vector<std::string>& lines) {
  std::string file;
  for (const std::string& line : lines) file += line + "\r\n";
  return file;
}

TEST(ApplicationFileTest, TheGoldenFileReadsAsNightOwlTheCourier) {
  const std::vector<std::uint8_t> golden =
      moonform::testing::ReadBytes(std::string(MOONFORM_FIXTURES) + "/appfile/Night_Ow.APP");
  const ApplicationReading reading =
      ReadApplication(BuiltinForm(), std::string(golden.begin(), golden.end()));
  // Stops the test before `content` is dereferenced. The message is evaluated only when the
  // assertion fails, which is when `fault` is expected to be set.
  ASSERT_TRUE(reading.content) << reading.fault->line << ": " << reading.fault->expected;
  EXPECT_FALSE(reading.fault);
  EXPECT_EQ(reading.content->handle, "Night Owl");
  EXPECT_EQ(reading.content->role, kCourier);
  // The form holds its header in code page 437 and the reading gives UTF-8, so the form's side is
  // converted before the two are compared.
  EXPECT_EQ(reading.content->role_header, pc::Cp437ToUtf8(BuiltinForm().RoleAt(kCourier).header));
  const std::size_t asked = BuiltinForm().QuestionCount(kCourier);
  ASSERT_EQ(reading.content->answers.size(), asked);
  for (std::size_t i = 0; i < asked; ++i)
    EXPECT_EQ(reading.content->answers[i].answer, moonform::testing::kNightOwlTyped[i]) << i;
}

// Every role's file as the show writes it reads back as what was typed: code
// page 437 beyond ASCII turned into its characters, the padding trimmed, the
// control characters the show wrote as underscores kept as such.
TEST(ApplicationFileTest, EveryRoleReadsBackWhatWasTyped) {
  const Form& form = BuiltinForm();
  for (int role = 1; role <= static_cast<int>(form.roles.size()); ++role) {
    SCOPED_TRACE("role " + std::to_string(role));
    Answers answers;
    // Each text tries one hazard: bytes above ASCII, SQL, HTML, leading blanks that must survive
    // the trimming, a control character, an empty answer, format directives, quotes and a
    // backslash.
    const std::vector<std::string> typed = {"\x8e\x99\x9a \xdb\xb0 r\xf4le",  // ÄÖÜ █░ r⌠le
                                            "x'); DROP TABLE applications;--",
                                            "<script>alert(1)</script>",
                                            "  leading blanks",
                                            "tab\there",
                                            "",
                                            "%s%n",
                                            "\"quoted\"",
                                            "\\",
                                            "last"};
    const std::size_t asked = form.QuestionCount(role);
    // Answer slots count from 1, so question `i` goes to slot `i` + 1. The remainder starts the
    // texts again should a role ask more questions than there are texts.
    for (std::size_t i = 0; i < asked; ++i)
      answers[static_cast<int>(i) + 1] = Padded(typed[i % typed.size()]);
    const ApplicationReading reading = ReadApplication(form, Written(answers, role));
    ASSERT_TRUE(reading.content) << reading.fault->line << ": " << reading.fault->expected;
    EXPECT_EQ(reading.content->role, role);
    ASSERT_EQ(reading.content->answers.size(), asked);
    for (std::size_t i = 0; i < asked; ++i) {
      // The expected text comes from the unpadded answer, as the reader trims the padding.
      // `AnswerInFile` works on the file's single bytes and so comes before the conversion to
      // UTF-8: a typed tab is expected back as "tab_here".
      const std::string expected = pc::Cp437ToUtf8(AnswerInFile(typed[i % typed.size()]));
      EXPECT_EQ(reading.content->answers[i].answer, expected) << i;
    }
    EXPECT_EQ(reading.content->handle, reading.content->answers.front().answer);
  }
}

// A form whose two roles share a header and differ in their questions: the
// role is the one whose questions follow the header.
TEST(ApplicationFileTest, TwoRolesOfOneHeaderAreToldApartByTheirQuestions) {
  Form form = BuiltinForm();
  // Works on a copy, as `BuiltinForm()` is shared by the other tests. Two roles are left, and the
  // second gets the first one's header and a single question with a label of its own, so the
  // header alone can't decide the role.
  form.roles.resize(2);
  form.roles[1].header = form.roles[0].header;
  form.roles[1].questions.resize(1);
  form.roles[1].questions[0].label = "Something else:";
  for (int role : {1, 2}) {
    const ApplicationReading reading = ReadApplication(form, Written(NightOwl(), role, form));
    ASSERT_TRUE(reading.content) << reading.fault->line << ": " << reading.fault->expected;
    EXPECT_EQ(reading.content->role, role);
  }
}

// How a file of the built-in form is made wrong, and the line the reader
// must name with a word of what it expected there.
struct BadFile {
  // Shown by `SCOPED_TRACE`, so that a failure in the shared loop tells which case it belongs to.
  const char* name;
  // Changes Night Owl's courier file (its lines; `file` is what is read).
  std::string (*make)(std::vector<std::string> lines);
  // Counted from 1, so one more than the index into `lines`; 0 for the file that is refused for
  // its size as a whole.
  int line;
  // Only a part of the fault's text, looked up with `find`, so the rest of the wording may change
  // without breaking the test.
  const char* expected;
};

const Form& OtherForm() {
  static const Form form = [] {
    Form f = BuiltinForm();
    f.banner[0] = "Another group's banner";
    return f;
  }();
  return form;
}

// The line of the courier's first label and of its first answer.
int FirstRoleLabel() {
  // After the 17 opening lines come the header (18), an empty line (19) and the first label (20),
  // hence the 3.
  return BuiltinForm().OpenLines() + 3;
}

TEST(ApplicationFileTest, EachBadFileIsNamedAtItsLine) {
  // Built here, not at start-up: the built-in form is made on first use.
  const BadFile bad_files[] = {
      {"garbage", [](auto) { return std::string("GET / HTTP/1.1\r\nHost: x\r\n"); }, 1, "banner"},
      {"empty", [](auto) { return std::string(); }, 1, "ends there"},
      {"another form's file", [](auto) { return Written(NightOwl(), kCourier, OtherForm()); }, 1,
       "another form"},
      {"line feeds alone",
       [](std::vector<std::string> lines) {
         std::string file;
         for (const std::string& line : lines) file += line + "\n";
         return file;
       },
       1, "CR LF"},
      {"one role's header with another's labels",
       [](std::vector<std::string> lines) {
         // `OpenLines()` as an index is the line just after the opening, the header. The coder's
         // header is a valid one, so the fault must show only where the courier's first label
         // stands, two lines further on.
         lines[static_cast<std::size_t>(BuiltinForm().OpenLines())] =
             BuiltinForm().RoleAt(kCoder).header;
         return Joined(lines);
       },
       FirstRoleLabel(), "label"},
      {"a header no role has",
       [](std::vector<std::string> lines) {
         lines[static_cast<std::size_t>(BuiltinForm().OpenLines())] = "[ Sysop ]";
         return Joined(lines);
       },
       BuiltinForm().OpenLines() + 1, "header"},
      {"an answer of 41",
       [](std::vector<std::string> lines) {
         // The index skips the banner, the empty line and the handle's label, and so lands on the
         // handle's answer. That line is padded to 40 characters; one more makes 41.
         lines[2 + BuiltinForm().banner.size()] += "x";
         return Joined(lines);
       },
       static_cast<int>(BuiltinForm().banner.size()) + 3, "at most"},
      {"an escape in an answer",
       [](std::vector<std::string> lines) {
         // Overwrites a character instead of adding one, so the line keeps its 40 characters and
         // the control character is the only thing wrong with it.
         lines[2 + BuiltinForm().banner.size()][3] = '\x1b';
         return Joined(lines);
       },
       static_cast<int>(BuiltinForm().banner.size()) + 3, "control"},
      {"a DEL in a label",
       [](std::vector<std::string> lines) {
         // The added byte also makes the label differ from the form's, yet the fault must speak of
         // the control character, so that check has to win over the comparison of labels.
         lines[1 + BuiltinForm().banner.size()] += '\x7f';
         return Joined(lines);
       },
       static_cast<int>(BuiltinForm().banner.size()) + 2, "control"},
      {"a NUL at the end of the file",
       [](std::vector<std::string> lines) { return Joined(lines) + std::string(1, '\0'); },
       static_cast<int>(BuiltinForm().OpenLines()) + 2 +
           2 * static_cast<int>(BuiltinForm().RoleAt(2).questions.size()) + 1,
       "end of the file"},
      {"the last line missing",
       [](std::vector<std::string> lines) {
         lines.pop_back();
         return Joined(lines);
       },
       static_cast<int>(BuiltinForm().OpenLines()) + 2 +
           2 * static_cast<int>(BuiltinForm().RoleAt(2).questions.size()),
       "ends there"},
      {"cut in the last line",
       [](std::vector<std::string> lines) {
         const std::string file = Joined(lines);
         return file.substr(0, file.size() - 5);
       },
       static_cast<int>(BuiltinForm().OpenLines()) + 2 +
           2 * static_cast<int>(BuiltinForm().RoleAt(2).questions.size()),
       "CR LF"},
      {"an empty line after the last",
       [](std::vector<std::string> lines) {
         lines.push_back("");
         return Joined(lines);
       },
       static_cast<int>(BuiltinForm().OpenLines()) + 2 +
           2 * static_cast<int>(BuiltinForm().RoleAt(2).questions.size()) + 1,
       "end of the file"},
      {"two roles' parts",
       [](std::vector<std::string> lines) {
         const std::vector<std::string> coder = Lines(Written(NightOwl(), kCoder));
         lines.insert(lines.end(), coder.begin() + BuiltinForm().OpenLines(), coder.end());
         return Joined(lines);
       },
       static_cast<int>(BuiltinForm().OpenLines()) + 2 +
           2 * static_cast<int>(BuiltinForm().RoleAt(2).questions.size()) + 1,
       "end of the file"},
      {"no empty line under the banner",
       [](std::vector<std::string> lines) {
         // The banner's size as an index is the line right under it. Once that is erased the
         // handle's label moves up into its place, where the reader expects an empty line.
         lines.erase(lines.begin() + static_cast<long>(BuiltinForm().banner.size()));
         return Joined(lines);
       },
       static_cast<int>(BuiltinForm().banner.size()) + 1, "empty line"},
      {"too large", [](auto) { return std::string(kMaxApplicationBytes + 1, 'A'); }, 0, "KiB"},
  };

  for (const BadFile& bad : bad_files) {
    SCOPED_TRACE(bad.name);
    // Every case starts from a freshly written courier file, so no change carries over to the next
    // one.
    const std::string file = bad.make(Lines(Written(NightOwl(), kCourier)));
    const ApplicationReading reading = ReadApplication(BuiltinForm(), file);
    EXPECT_FALSE(reading.content);
    // Reports the failure and goes on to the next case, where an `ASSERT` would end the whole
    // test; `fault` must not be dereferenced when it is empty.
    if (!reading.fault) {
      ADD_FAILURE() << "read without a fault";
      continue;
    }
    EXPECT_EQ(reading.fault->line, bad.line) << reading.fault->expected;
    EXPECT_NE(reading.fault->expected.find(bad.expected), std::string::npos)
        << reading.fault->expected;
  }
}

// An answer longer than its question takes is one the show can't have
// written, even within the 40 of its line.
TEST(ApplicationFileTest, AnAnswerOverItsQuestionsLengthIsRefused) {
  Form form = BuiltinForm();
  // `common` counts from 0 and the answers from 1, so this is the question of `answers[2]`.
  form.common[1].max_length = 4;
  Answers answers = NightOwl();
  // Four characters, exactly the limit. The padding that fills the line to 40 must not count
  // towards the length.
  answers[2] = Padded("fits");
  EXPECT_TRUE(ReadApplication(form, Written(answers, kCourier, form)).content);
  answers[2] = Padded("five!");
  const ApplicationReading reading = ReadApplication(form, Written(answers, kCourier, form));
  ASSERT_TRUE(reading.fault);
  // Under the banner come an empty line, the handle's label and answer, and the second label; the
  // second answer is the fifth line.
  EXPECT_EQ(reading.fault->line, static_cast<int>(form.banner.size()) + 5);
  EXPECT_NE(reading.fault->expected.find("at most 4"), std::string::npos);
}

TEST(ApplicationFileTest, TheFormsIdentityIsItsTitleAndTheSha256OfItsFile) {
  // The SHA-256 of "abc" (FIPS 180-2's first example).
  const FormIdentity identity = IdentifyForm(BuiltinForm(), "abc");
  // The title comes from the form and the digest from the text passed beside it, so a short known
  // text will do in place of a real form file.
  EXPECT_EQ(identity.title, BuiltinForm().title);
  EXPECT_EQ(identity.digest, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_NE(IdentifyForm(BuiltinForm(), "abd").digest, identity.digest);
}

}  // namespace
}  // namespace moonform::board

namespace moonform::board {
namespace {

// The application fuzzer's seed corpus and what it found worth keeping:
// every input keeps the reader's promises (fuzz/application_harness.h).
TEST(ApplicationFuzzCorpusTest, EveryInputKeepsThePromises) {
  int inputs = 0;
  // This constructor throws when the directory can't be opened, which fails the test. The order of
  // the entries is unspecified, so each input is checked on its own.
  for (const auto& entry :
       std::filesystem::directory_iterator(std::string(MOONFORM_FUZZ_CORPUS) + "/application")) {
    SCOPED_TRACE(entry.path().string());
    const std::vector<std::uint8_t> bytes = moonform::testing::ReadBytes(entry.path());
    EXPECT_EQ(fuzz::CheckApplicationInput(bytes.data(), bytes.size()), "");
    ++inputs;
  }
  // An empty directory would pass the loop without checking anything; the count makes that a
  // failure.
  EXPECT_GE(inputs, 5);
}

}  // namespace
}  // namespace moonform::board
