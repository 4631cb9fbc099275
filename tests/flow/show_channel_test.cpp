// SPDX-License-Identifier: GPL-2.0-or-later
// What the show tells its display's channel: what it reads keys for (before
// the first key it is for), the menu, each question and the answer after
// every key, and where its texts stand in the picture. The terminal writes
// those texts as characters over their boxes and the page speaks them, so a
// box must hold every pixel of its text, and a told answer must be the one
// the show stores.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "form/form.h"
#include "platform/show_observer.h"
#include "support/builtin.h"
#include "support/show_rig.h"

namespace moonform::testing {
namespace {

using platform::KeyUse;
using platform::ShownText;

// Keeps everything the channel tells, with the number of keys read by then.
class Told final : public platform::ShowObserver {
 public:
  Told(platform::ShowChannel& channel, const ScriptedKeyboard& keyboard)
      : keyboard_(keyboard), subscription_(channel.Subscribe(*this)) {}

  struct Use {
    KeyUse use;
    std::size_t after_reads;
    friend bool operator==(const Use&, const Use&) = default;
  };
  void OnKeyUse(KeyUse use) override { uses.push_back({use, keyboard_.next}); }
  void OnMenu(int line, const ShownText& word) override {
    menu.push_back(std::to_string(line) + " " + word.text);
  }
  void OnQuestion(int number, const FormQuestion& question) override {
    questions.push_back({number, &question});
    answers.emplace_back();
  }
  void OnAnswer(std::string_view answer) override {
    if (!answers.empty()) answers.back() = std::string(answer);
  }

  std::vector<Use> uses;
  std::vector<std::string> menu;
  std::vector<std::pair<int, const FormQuestion*>> questions;
  std::vector<std::string> answers;  // each field's last contents

 private:
  const ScriptedKeyboard& keyboard_;
  platform::ShowChannel::Subscription subscription_;
};

// Down, Down, ..., Enter picks the line.
std::vector<std::uint8_t> PickLine(int line) {
  std::vector<std::uint8_t> keys;
  for (int n = 1; n < line; ++n) keys.insert(keys.end(), {0, 80});
  keys.push_back(13);
  return keys;
}

std::vector<std::uint8_t> Bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

TEST(ShowChannelTest, EachKeyLoopIsAnnouncedBeforeItsFirstKey) {
  struct Run {
    const char* name;
    int line;
  };
  for (const Run& run : {Run{"leave", kLeave}, Run{"coder", kCoder}, Run{"courier", kCourier},
                         Run{"distro", kDistro}}) {
    SCOPED_TRACE(run.name);
    std::vector<std::uint8_t> keys = PickLine(run.line);
    std::vector<Told::Use> want{{KeyUse::kMenu, 0}};
    if (run.line != kLeave) {
      for (std::size_t q = 0; q < BuiltinForm().QuestionCount(run.line); ++q) {
        want.push_back({KeyUse::kAnswer, keys.size()});
        keys.insert(keys.end(), {'x', 13});
      }
    }
    want.push_back({KeyUse::kNone, keys.size()});
    ShowRig rig(keys);
    Told told(rig.display.channel(), rig.keyboard);
    rig.show.StartUp();
    rig.show.MenuLoop();
    rig.show.ExitSequence();
    EXPECT_EQ(rig.keyboard.next, keys.size());
    EXPECT_EQ(told.uses, want);
    EXPECT_EQ(rig.display.channel().key_use(), KeyUse::kNone);
    EXPECT_TRUE(rig.display.channel().texts().empty()) << "the exit clears every text";
  }
}

// Whole shows of every role with awkward answers (Backspace on an empty
// field, a full field, extended keys, bytes beyond ASCII): the menu is told
// at every redraw, each question with its number and the form's own
// question, and each field's last told contents are the answer the show
// stored, without its padding.
TEST(ShowChannelTest, TellsTheMenuTheQuestionsAndTheAnswersTheShowStores) {
  const std::string forty(40, 'w');
  struct Case {
    const char* name;
    int line;
    std::vector<std::string> answers;  // each typed, then Enter
  };
  const std::vector<Case> cases{
      {"coder", kCoder, {"Night Owl", "ab\b\bcd", "\b\bx", forty + "yz", forty + "\bq"}},
      {"courier",
       kCourier,
       {std::string("\0H", 2) + "up", "\r\rlate",
        "a\xff"
        "b",
        "\x1b\x03"}},
      {"writer",
       kWriter,
       {std::string(39, 'n') + std::string("\0H", 2),
        "\x81"
        "ber",
        "a b"}},
      {"distro", kDistro, {"d", "e", "f", "g", "h", "i", "j", "k", "l"}},
  };
  const Form& form = BuiltinForm();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string keys;
    for (int n = 1; n < c.line; ++n) keys += std::string("\0P", 2);
    keys += '\r';
    const std::size_t count = form.QuestionCount(c.line);
    for (std::size_t n = 0; n < count; ++n) {
      keys += (n < c.answers.size() ? c.answers[n] : std::string("z")) + "\r";
    }
    ShowRig rig(Bytes(keys));
    Told told(rig.display.channel(), rig.keyboard);
    rig.show.Run();

    // The start-up draw, then a draw for every character read: Down is two,
    // 0 (no move) and its scan code, and Enter redraws too.
    const auto line = [&](int n) { return std::to_string(n) + " " + form.MenuLine(n).text; };
    std::vector<std::string> menu{line(1)};
    for (int n = 1; n < c.line; ++n) {
      menu.push_back(line(n));
      menu.push_back(line(n + 1));
    }
    menu.push_back(line(c.line));
    EXPECT_EQ(told.menu, menu);

    ASSERT_EQ(told.questions.size(), count);
    ASSERT_EQ(told.answers.size(), count);
    for (std::size_t n = 0; n < count; ++n) {
      SCOPED_TRACE("question " + std::to_string(n + 1));
      const std::size_t common = form.common.size();
      const FormQuestion& want =
          n < common ? form.common[n] : form.RoleAt(c.line).questions[n - common];
      EXPECT_EQ(told.questions[n].first, static_cast<int>(n + 1));
      EXPECT_EQ(told.questions[n].second, &want);
      const std::string& stored = rig.show.answers()[static_cast<std::uint8_t>(n + 1)];
      EXPECT_EQ(told.answers[n] + std::string(40 - told.answers[n].size(), ' '), stored);
    }
  }
}

// At every frame of the menu and of the questionnaire, every pixel of the
// front layer in the question band lies in the box of a text the channel
// holds (but the menu's arrows, which are no text), the fragments Backspace
// leaves of glyphs that reach into a neighbour's cell included, and every
// box of a text holds some: the terminal leaves exactly the texts out of its
// blocks.
TEST(ShowChannelTest, TheTextsBoxesHoldEveryPixelOfTheirText) {
  std::string keys = std::string("\0P", 2) + "\r";  // courier
  for (std::size_t n = 0; n < BuiltinForm().QuestionCount(kCourier); ++n) {
    keys += "Wavy WWW/Tj" + std::string(n, 'x') + "\b\r";
  }
  ShowRig rig(Bytes(keys));
  int checked = 0;
  rig.display.on_frame = [&](TestDisplay& d) {
    const std::vector<ShownText> texts = d.channel().texts();
    if (texts.empty()) return;
    const bool menu = d.channel().key_use() == KeyUse::kMenu;
    std::vector<int> inside(texts.size(), 0);
    for (int y = 80; y < 150; ++y) {
      for (int x = 0; x < 310; ++x) {
        if (d.frame()[static_cast<std::size_t>(y * 320 + x)] < 32) continue;
        if (menu && ((x >= 100 && x < 122) || (x >= 198 && x < 220))) continue;  // the arrows
        bool found = false;
        for (std::size_t i = 0; i < texts.size(); ++i) {
          const ShownText& t = texts[i];
          if (x >= t.left && x < t.right && y >= t.top && y < t.bottom) {
            found = true;
            ++inside[i];
          }
        }
        if (!found) {
          std::string boxes;
          for (const ShownText& t : texts) {
            boxes += " '" + t.text + "' [" + std::to_string(t.left) + ", " +
                     std::to_string(t.right) + ") x [" + std::to_string(t.top) + ", " +
                     std::to_string(t.bottom) + ")";
          }
          FAIL() << "pixel (" << x << ", " << y << ") at frame " << d.frames
                 << " in no box:" << boxes;
        }
      }
    }
    for (std::size_t i = 0; i < texts.size(); ++i) {
      if (!texts[i].text.empty()) {
        EXPECT_GT(inside[i], 0) << "an empty box for '" << texts[i].text << "'";
      }
    }
    ++checked;
  };
  rig.show.StartUp();
  rig.show.MenuLoop();
  EXPECT_GT(checked, 100);
}

// An observer draws nothing: the same show with one subscribed shows the
// same frames.
TEST(ShowChannelTest, ObserversDoNotChangeThePicture) {
  std::string keys = std::string("\0P\0P", 4) + "\r";
  for (std::size_t n = 0; n < BuiltinForm().QuestionCount(kWriter); ++n) keys += "ab\bc\r";
  auto frames = [&](bool observed) {
    ShowRig rig(Bytes(keys));
    std::vector<std::size_t> hashes;
    rig.display.on_frame = [&](TestDisplay& d) {
      hashes.push_back(std::hash<std::string_view>{}(
          std::string_view(reinterpret_cast<const char*>(d.frame().data()), d.frame().size())));
    };
    std::optional<Told> told;
    if (observed) told.emplace(rig.display.channel(), rig.keyboard);
    rig.show.Run();
    return hashes;
  };
  EXPECT_EQ(frames(true), frames(false));
}

}  // namespace
}  // namespace moonform::testing
