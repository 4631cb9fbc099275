// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "flow/show.h"
#include "platform/halt.h"
#include "questionnaire/questionnaires.h"
#include "support/answers.h"
#include "support/builtin.h"
#include "support/fakes.h"
#include "support/show_rig.h"

namespace moonform {
namespace {

using testing::Padded;

using Keys = std::vector<std::uint8_t>;
using Bytes = std::vector<std::uint8_t>;

using testing::ShowRig;

// Down (0, 80) to menu line `line`, then Enter.
Keys ChooseLine(int line) {
  Keys keys;
  for (int i = 1; i < line; ++i) {
    keys.push_back(0);
    keys.push_back(80);
  }
  keys.push_back(13);
  return keys;
}

// Each answer typed and ended with Enter.
Keys Answer(const std::vector<std::string>& answers) {
  // No answer may be empty: Enter on an empty field is ignored, so the next text would go into the
  // wrong slot.
  Keys keys;
  for (const std::string& a : answers) {
    keys.insert(keys.end(), a.begin(), a.end());
    keys.push_back(13);
  }
  return keys;
}

std::vector<std::string> Lines(const Bytes& bytes) {
  // Splits at each CR LF and drops what follows the last one. File line n is at index n - 1.
  std::vector<std::string> lines;
  const std::string text(bytes.begin(), bytes.end());
  for (std::size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos;
       start = end + 2)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

// One role's whole run: the menu line that picks it, its answers in the order they are asked, and
// the exact size of the finished file.
struct RoleRun {
  const char* role;
  int line;
  std::vector<std::string> answers;
  std::size_t bytes;
};

TEST(QuestionnaireTest, EachRoleReadsAllItsAnswersBeforeWritingItsFile) {
  // An answer that fills its slot to the last character, so no blanks are added and Enter must
  // still end it.
  const std::string forty(40, '#');
  const RoleRun runs[] = {
      {"Coder", 1, {"Bob", "ACiD", "asm, pascal", "3 years", "intros", "yes", "fame", "2"}, 1228},
      {"Courier",
       2,
       {"Night Owl", "none", "ALPHA, BETA, GAMMA", "two sysops", "yes", "no", "fun", "200"},
       1246},
      {"Writer", 3, {"q", forty, "ansi", "no", "a bit", "never", "why not", "1"}, 1201},
      {"Distro",
       4,
       {"Sysop:X", "iCE", "The Moon", "28800", "4", "2 of them", "24h", "150", "30"},
       1272},
  };
  for (const RoleRun& run : runs) {
    SCOPED_TRACE(run.role);
    ShowRig rig;
    // Menu choice and answers go into one queue, so a question too many or too few shows up as a
    // wrong key count or a shifted answer.
    rig.keyboard.keys = ChooseLine(run.line);
    const Keys typed = Answer(run.answers);
    rig.keyboard.keys.insert(rig.keyboard.keys.end(), typed.begin(), typed.end());

    // At the create every key has been read and every answer stored.
    std::size_t keys_read_at_create = 0;
    int answers_at_create = 0;
    // Runs inside the create, before any line is written. Both counters start at 0, so the checks
    // below also fail if no file is ever created.
    rig.files.on_create = [&] {
      keys_read_at_create = rig.keyboard.next;
      for (int n = 1; n <= Answers::kSlots; ++n)
        answers_at_create += rig.show.answers()[n].size() == 40 ? 1 : 0;
    };
    EXPECT_EQ(rig.show.Run(), 0);

    // Equal to the full queue only if the last Enter was read before the create. A stored answer
    // is padded to 40 characters and an unused slot is not, so counting that size gives 8 answers,
    // or 9 for the Distro.
    EXPECT_EQ(keys_read_at_create, rig.keyboard.keys.size());
    EXPECT_EQ(answers_at_create, static_cast<int>(run.answers.size()));
    EXPECT_TRUE(rig.show.app_written());

    const std::string name = rig.show.app_name() + ".APP";
    // Checked first, because the lookup below would quietly add an empty entry for a missing name.
    ASSERT_EQ(rig.files.files.count(name), 1u) << name;
    const Bytes& bytes = rig.files.files[name];
    EXPECT_EQ(bytes.size(), run.bytes);
    // Step k stored into slot k, and slot k is written at line 2k + 15 (the
    // handle and groups at 14 and 16).
    const std::vector<std::string> lines = Lines(bytes);
    EXPECT_EQ(lines[13], Padded(run.answers[0]));
    EXPECT_EQ(lines[15], Padded(run.answers[1]));
    for (std::size_t k = 3; k <= run.answers.size(); ++k)
      EXPECT_EQ(lines[2 * k + 14], Padded(run.answers[k - 1])) << "slot " << k;
  }
}

TEST(QuestionnaireTest, CourierRunWritesTheNightOwlFile) {
  ShowRig rig;
  rig.keyboard.keys = ChooseLine(2);
  const Keys typed =
      Answer({"Night Owl", "none", "ALPHA, BETA, GAMMA", "two sysops", "yes", "no", "fun", "200"});
  rig.keyboard.keys.insert(rig.keyboard.keys.end(), typed.begin(), typed.end());
  rig.show.Run();

  // The first eight characters of the handle, with the blank turned into an underscore.
  EXPECT_EQ(rig.show.app_name(), "Night_Ow");
  // Read as binary so that the CR LF line ends reach the comparison unchanged.
  std::ifstream in(std::string(MOONFORM_FIXTURES) + "/appfile/Night_Ow.APP", std::ios::binary);
  const Bytes golden(std::istreambuf_iterator<char>(in), {});
  // A fixture that can't be opened reads as empty, and this stops the test there with a plain
  // cause.
  ASSERT_EQ(golden.size(), 1246u);
  EXPECT_EQ(rig.files.files["Night_Ow.APP"], golden);
}

TEST(QuestionnaireTest, NothingIsWrittenBeforeTheLastAnswer) {
  ShowRig rig;
  rig.keyboard.keys = ChooseLine(1);
  // Seven of the coder's eight answers, then the applicant stops typing.
  const Keys typed = Answer({"Bob", "none", "c", "1", "demos", "no", "fun"});
  rig.keyboard.keys.insert(rig.keyboard.keys.end(), typed.begin(), typed.end());
  // With its keys used up the field would wait for ever, so the frame callback ends the run by
  // throwing. Counting starts once the last key is read, and the 101st idle frame throws, which
  // leaves ample time for a premature write to show.
  int idle_frames = 0;
  rig.display.on_frame = [&](testing::TestDisplay&) {
    if (rig.keyboard.next == rig.keyboard.keys.size() && ++idle_frames > 100)
      throw platform::ShowHalted(platform::ShowHalted::Kind::kFrontEnd, 65, "");
  };
  EXPECT_THROW(rig.show.Run(), platform::ShowHalted);
  EXPECT_FALSE(rig.files.created);
  // Slot 7 filled and slot 8 empty prove that the run really got as far as the last question.
  EXPECT_EQ(rig.show.answers()[7], Padded("fun"));
  EXPECT_TRUE(rig.show.answers()[8].empty());
}

TEST(QuestionnaireTest, LeaveRunsNoQuestionnaire) {
  ShowRig rig;
  rig.keyboard.keys = ChooseLine(5);
  EXPECT_EQ(rig.show.Run(), 0);
  EXPECT_FALSE(rig.files.created);
  EXPECT_FALSE(rig.show.app_written());
  EXPECT_TRUE(rig.show.app_name().empty());
}

TEST(QuestionnaireTest, AFailedWriteEndsTheRunBeforeTheExitSequence) {
  ShowRig rig;
  rig.keyboard.keys = ChooseLine(4);
  // Nine answers, as the Distro has one question more than the other roles.
  const Keys typed = Answer({"Bob", "g", "b", "c", "n", "i", "o", "d", "u"});
  rig.keyboard.keys.insert(rig.keyboard.keys.end(), typed.begin(), typed.end());
  rig.files.FailAt(20, 101);  // the 19th line
  try {
    rig.show.Run();
    ADD_FAILURE() << "no failure reported";
  } catch (const platform::ShowHalted& halted) {
    // The write's error number comes out unchanged as the exit code, and the message names the
    // line that failed.
    EXPECT_EQ(halted.exit_code(), 101);
    EXPECT_EQ(halted.message(),
              RuntimeErrorReport(101, LineCheck(testing::kDistro, 19, BuiltinForm().OpenLines())));
  }
  EXPECT_FALSE(rig.console.restored) << "no return to text mode, no closing screen";
  EXPECT_FALSE(rig.show.app_written());
  // The 18 lines written before the failure must not appear as a finished file.
  EXPECT_TRUE(rig.files.files.empty());
}

}  // namespace
}  // namespace moonform
