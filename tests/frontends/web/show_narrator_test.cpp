// SPDX-License-Identifier: GPL-2.0-or-later
#include "web/show_narrator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "form/form.h"
#include "pc/cp437.h"
#include "support/builtin.h"
#include "support/show_rig.h"

namespace moonform::web {
namespace {

// Keeps what the narrator tells the page: the key uses, the lines said, and
// the answer field as it showed at the start of each question and at the end.
class Recorder final : public ShowNarration {
 public:
  void KeyUse(platform::KeyUse use) override { uses.push_back(use); }
  void Say(std::string_view text) override {
    said.emplace_back(text);
    shown_when_said.push_back(shown);
  }
  void Answer(std::string_view text) override { shown = std::string(text); }
  std::vector<platform::KeyUse> uses;
  std::vector<std::string> said;
  std::vector<std::string> shown_when_said;  // the field as each line was said
  std::string shown;
};

std::vector<std::uint8_t> Bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

// The menu: the word of every line the selection reaches, once each move,
// nothing where it can't move further (above Coder, below Leave) or for a
// key that doesn't move it; typed H and P move it as the arrows' scan codes
// do.
TEST(ShowNarratorTest, SaysTheMenuWordAsTheSelectionMoves) {
  testing::ShowRig rig(Bytes(std::string("\0H", 2) + std::string("\0P\0P\0P\0P\0P", 10) + "HxH\r"));
  Recorder recorder;
  ShowNarrator narrator(rig.display.channel(), recorder);
  // Writer's questionnaire follows with no keys: the run stops there.
  ASSERT_TRUE(rig.PlayUntilTheKeysAreRead());
  const std::vector<std::string> want{"coder", "courier", "writer", "distro",
                                      "leave", "distro",  "writer", "handle?"};
  EXPECT_EQ(recorder.said, want);
}

// The lines of one answer: the question, each character as it is heard,
// Backspace only when it took one back, nothing for a character the full
// field dropped; the field shows the answer, and starts empty at the next
// question.
TEST(ShowNarratorTest, SaysEachQuestionCharacterAndBackspace) {
  const std::string first = std::string("\b") + "a \x82" + std::string("\0H", 2) + "\b\t\r";
  testing::ShowRig rig(Bytes("\r" + first + std::string(40, 'y') + "z"));
  Recorder recorder;
  ShowNarrator narrator(rig.display.channel(), recorder);
  // The keys end inside the second field: the run stops there.
  ASSERT_TRUE(rig.PlayUntilTheKeysAreRead());
  const std::vector<std::string> want{"coder",       "handle?", "a",         "space", "\u00e9",
                                      "character 0", "H",       "Backspace", "tab",   "groups?"};
  ASSERT_GE(recorder.said.size(), want.size());
  EXPECT_EQ(std::vector<std::string>(recorder.said.begin(), recorder.said.begin() + 10), want);
  EXPECT_EQ(recorder.shown_when_said[9], "") << "each question starts empty";
  EXPECT_EQ(recorder.shown_when_said[8], pc::Cp437ToUtf8(std::string("a \x82\0\t", 5)));
  EXPECT_EQ(recorder.said.size(), 10u + 40u) << "the 41st character is dropped, and not said";
  EXPECT_EQ(recorder.shown, std::string(40, 'y'));
  EXPECT_EQ(recorder.uses, (std::vector{platform::KeyUse::kMenu, platform::KeyUse::kAnswer,
                                        platform::KeyUse::kAnswer}));
}

// Whole shows of every role: the question texts in order among the lines
// said, and at the end of each field the answer field shows the stored
// answer.
TEST(ShowNarratorTest, FollowsWholeShows) {
  const Form& form = BuiltinForm();
  for (int line : {testing::kCoder, testing::kCourier, testing::kWriter, testing::kDistro}) {
    SCOPED_TRACE(line);
    std::string keys;
    for (int n = 1; n < line; ++n) keys += std::string("\0P", 2);
    keys += '\r';
    const std::size_t count = form.QuestionCount(line);
    for (std::size_t n = 0; n < count; ++n) keys += "ans\x81" + std::to_string(n) + "\r";
    testing::ShowRig rig(Bytes(keys));
    Recorder recorder;
    ShowNarrator narrator(rig.display.channel(), recorder);
    rig.show.Run();
    std::size_t found = 0;
    for (const std::string& said : recorder.said) {
      if (found >= count) break;
      const std::size_t common = form.common.size();
      const FormQuestion& q =
          found < common ? form.common[found] : form.RoleAt(line).questions[found - common];
      if (said == q.prompt.text) ++found;
    }
    EXPECT_EQ(found, count);
    EXPECT_EQ(recorder.shown, pc::Cp437ToUtf8("ans\x81" + std::to_string(count - 1)));
  }
}

}  // namespace
}  // namespace moonform::web
