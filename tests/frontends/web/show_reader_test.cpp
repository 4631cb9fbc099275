// SPDX-License-Identifier: GPL-2.0-or-later
#include "web/show_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "flow/show.h"
#include "form/form.h"
#include "pc/cp437.h"
#include "platform/clock.h"
#include "support/fakes.h"

namespace moonform::web {
namespace {

// Keeps what the reader tells: the lines said, and each answer as the field
// showed it when the next question (or the exit) began.
class Recorder final : public ShowNarration {
 public:
  void Say(std::string_view text) override { said.emplace_back(text); }
  void Answer(std::string_view text) override { shown = std::string(text); }
  std::vector<std::string> said;
  std::string shown;
};

// The show's keyboard with a reader watching it, as the page's keyboard has:
// characters from a list, one a read.
class WatchedKeyboard final : public platform::Keyboard {
 public:
  WatchedKeyboard(std::vector<std::uint8_t> keys, ShowReader& reader)
      : keys_(std::move(keys)), reader_(reader) {}
  bool KeyPressed() override { return next_ < keys_.size(); }
  std::uint8_t ReadKey() override {
    const std::uint8_t ch = keys_[next_++];
    reader_.Read(ch);
    return ch;
  }
  void Expect(platform::KeyUse use) override {
    // The field's last contents, before the reader starts the next one.
    if (in_field_) answers.push_back(reader_.answer());
    in_field_ = use == platform::KeyUse::kAnswer;
    reader_.Expect(use);
  }
  std::vector<std::string> answers;

 private:
  std::vector<std::uint8_t> keys_;
  std::size_t next_ = 0;
  bool in_field_ = false;
  ShowReader& reader_;
};

std::vector<std::uint8_t> Bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

struct Played {
  Recorder recorder;
  std::vector<std::string> answers;  // as the reader kept them
  Answers stored;                    // as the show stored them
  int role = 0;
};

// A whole show over `keys` with a reader watching.
void Play(const std::vector<std::uint8_t>& keys, Played& played) {
  ShowReader reader(played.recorder, BuiltinForm());
  WatchedKeyboard keyboard(keys, reader);
  testing::TestDisplay display;
  testing::NullConsole console;
  platform::VirtualClock clock;
  testing::MemoryFileSystem files;
  Show show{Platform{display, keyboard, console, clock, files}, ShowOptions{7, BuiltinForm()}};
  show.Run();
  played.answers = keyboard.answers;
  played.stored = show.answers();
  played.role = reader.role();
}

// The menu: the word of every line the selection reaches, once each move,
// nothing where it can't move further (above Coder, below Leave); typed H
// and P move it as the arrows' scan codes do.
TEST(ShowReaderTest, SaysTheMenuWordAsTheSelectionMoves) {
  Recorder recorder;
  ShowReader reader(recorder, BuiltinForm());
  reader.Expect(platform::KeyUse::kMenu);
  for (std::uint8_t ch : Bytes(std::string("\0H", 2) + std::string("\0P\0P\0P\0P\0P", 10) + "HxH"))
    reader.Read(ch);
  const std::vector<std::string> want{"coder", "courier", "writer", "distro",
                                      "leave", "distro",  "writer"};
  EXPECT_EQ(recorder.said, want);
  EXPECT_EQ(reader.menu_choice(), 3);
  EXPECT_EQ(reader.role(), 0);
  reader.Read('\r');
  EXPECT_EQ(reader.role(), 3);
}

// Whole shows of every role with awkward answers: what the reader holds at
// the end of each field is the answer the show stored (without its padding),
// and it said each question's text in order, every accepted character and
// every Backspace that took one back.
TEST(ShowReaderTest, FollowsTheAnswerFieldsOfWholeShows) {
  const std::string forty(40, 'w');
  struct Case {
    const char* name;
    int downs;
    std::vector<std::string> answers;  // each typed, then Enter
  };
  const std::vector<Case> cases{
      {"coder", 0, {"Night Owl", "ab\b\bcd", "\b\bx", forty + "yz", forty + "\bq"}},
      {"courier",
       1,
       {std::string("\0H", 2) + "up", "\r\rlate",
        "a\xff"
        "b",
        "\x1b\x03", "5"}},
      {"writer",
       2,
       {std::string(39, 'n') + std::string("\0H", 2),
        "\x81"
        "ber",
        "a b", "x", "y"}},
      {"distro", 3, {"d", "e", "f", "g", "h", "i", "j", "k", "l"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string keys;
    for (int n = 0; n < c.downs; ++n) keys += std::string("\0P", 2);
    keys += '\r';
    const Form& form = BuiltinForm();
    const int role = c.downs + 1;
    const std::size_t count = form.QuestionCount(role);
    for (std::size_t n = 0; n < count; ++n) {
      keys += (n < c.answers.size() ? c.answers[n] : std::string("z")) + "\r";
    }
    Played played;
    Play(Bytes(keys), played);
    EXPECT_EQ(played.role, c.downs + 1);
    ASSERT_EQ(played.answers.size(), count);
    std::vector<std::string> questions;
    for (std::size_t n = 0; n < count; ++n) {
      std::string stored = played.stored[n + 1];
      EXPECT_EQ(played.answers[n] + std::string(40 - played.answers[n].size(), ' '), stored)
          << "question " << n + 1;
      const std::size_t common = form.common.size();
      questions.push_back(n < common ? form.common[n].prompt.text
                                     : form.RoleAt(role).questions[n - common].prompt.text);
    }
    // The questions in order, among the other lines.
    std::size_t found = 0;
    for (const std::string& line : played.recorder.said) {
      if (found < questions.size() && line == questions[found]) ++found;
    }
    EXPECT_EQ(found, questions.size());
  }
}

// The lines of one answer: each character as it is heard, Backspace only
// when it took one back, nothing for a character the full field dropped.
TEST(ShowReaderTest, SaysEachCharacterAndBackspace) {
  Recorder recorder;
  ShowReader reader(recorder, BuiltinForm());
  reader.Expect(platform::KeyUse::kMenu);
  reader.Read('\r');
  recorder.said.clear();
  reader.Expect(platform::KeyUse::kAnswer);
  for (std::uint8_t ch : Bytes(std::string("\b") + "a \x82" + std::string("\0H", 2) + "\b\t"))
    reader.Read(ch);
  const std::vector<std::string> want{"handle?",     "a", "space",     "\u00e9",
                                      "character 0", "H", "Backspace", "tab"};
  EXPECT_EQ(recorder.said, want);
  EXPECT_EQ(recorder.shown, pc::Cp437ToUtf8(std::string("a \x82\0\t", 5)));
  EXPECT_EQ(recorder.shown.substr(0, 5), "a \u00e9 ") << "the 0 shows as a blank";
  reader.Read('\r');
  reader.Read('q');
  EXPECT_EQ(reader.answer(), std::string("a \x82\0\t", 5)) << "nothing after Enter";
  reader.Expect(platform::KeyUse::kAnswer);
  EXPECT_EQ(recorder.shown, "") << "each question starts empty";
  EXPECT_EQ(recorder.said.back(), "groups?");
}

}  // namespace
}  // namespace moonform::web
