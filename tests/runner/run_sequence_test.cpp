// SPDX-License-Identifier: GPL-2.0-or-later
// The one run sequence: its steps in their order however the show ends, the
// outcome it returns and the halt's report line.
#include "runner/run_sequence.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "appfile/app_file.h"
#include "form/form.h"
#include "platform/clock.h"
#include "runner/exit_codes.h"
#include "support/fakes.h"

namespace moonform::runner {
namespace {

class RecordingHooks final : public RunHooks {
 public:
  void TearDown() override { steps.push_back("tear down"); }
  void FinishText(RunOutcome& outcome) override {
    steps.push_back("finish text");
    if (fail_text) outcome.exit_code = kExitOutputFailed;
  }
  void ReportHalt(const RunOutcome& outcome) override {
    steps.push_back("report: " + HaltLine(outcome) + HaltLineEnd(*outcome.halt));
  }
  std::vector<std::string> steps;
  bool fail_text = false;
};

// Courier and its nine answers, the handle first.
std::vector<std::uint8_t> CourierKeys() {
  std::vector<std::uint8_t> keys = {0, 80, 13};
  const char* answers[] = {"Night Owl", "none", "ALPHA", "two sysops", "yes", "no", "fun", "200"};
  for (const char* a : answers) {
    // The range stops before the terminating NUL, since a 0 in the list would read as the start of
    // an extended key.
    keys.insert(keys.end(), a, a + std::char_traits<char>::length(a));
    keys.push_back(13);
  }
  return keys;
}

struct Rig {
  testing::TestDisplay display;
  testing::ScriptedKeyboard keyboard;
  testing::NullConsole console;
  platform::VirtualClock clock;
  testing::MemoryFileSystem files;
  RecordingHooks hooks;
  // A pointer, so that a test can put its own form in place; that form must live until `Run`
  // returns.
  const Form* form = &BuiltinForm();
  RunOutcome Run() {
    return RunShow(Platform{display, keyboard, console, clock, files}, ShowOptions{7, *form},
                   hooks);
  }
};

TEST(RunSequenceTest, ANormalRunTearsDownThenFinishesTheText) {
  Rig rig;
  rig.keyboard.keys = CourierKeys();
  const RunOutcome outcome = rig.Run();
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_FALSE(outcome.halt);
  EXPECT_TRUE(outcome.app_saved);
  EXPECT_EQ(outcome.app_name, "Night_Ow");
  EXPECT_EQ(rig.hooks.steps, (std::vector<std::string>{"tear down", "finish text"}));
}

TEST(RunSequenceTest, AHaltIsReportedAfterTheTextAsItsKindSays) {
  const struct {
    const char* what;
    platform::ShowHalted::Kind kind;
    int code;
    const char* message;
    bool after_the_file;  // the halt comes in the exit sequence, the file saved
    const char* report;
    const char* extension = nullptr;  // a form's own, else the built-in form's
  } cases[] = {
      {"a front-end's message", platform::ShowHalted::Kind::kFrontEnd, kExitScriptUsedUp,
       "the key script is used up", false, "moonform: the key script is used up\n"},
      {"a closed window in the menu", platform::ShowHalted::Kind::kClosed, kExitClosed, "", false,
       "moonform: the show was closed; nothing was saved\n"},
      {"a closed window after the file", platform::ShowHalted::Kind::kClosed, kExitClosed, "", true,
       "moonform: the show was closed; Night_Ow.APP was saved\n"},
      {"a closed window after a form's file", platform::ShowHalted::Kind::kClosed, kExitClosed, "",
       true, "moonform: the show was closed; Night_Ow.KHC was saved\n", ".KHC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    // A copy, so a case's extension never reaches the shared built-in form or the next case.
    Form form = BuiltinForm();
    if (c.extension) {
      form.extension = c.extension;
      rig.form = &form;
    }
    rig.keyboard.keys = CourierKeys();
    rig.display.on_frame = [&](testing::TestDisplay& d) {
      // The memory file system lists a file only after a successful close, so a non-empty map
      // means the application is saved.
      const bool saved = !rig.files.files.empty();
      // The early cases halt at the third frame, before any answer is complete; the others at the
      // first frame drawn after the close.
      if ((c.after_the_file && saved) || (!c.after_the_file && d.frames == 3)) {
        throw platform::ShowHalted(c.kind, c.code, c.message);
      }
    };
    const RunOutcome outcome = rig.Run();
    EXPECT_EQ(outcome.exit_code, c.code);
    ASSERT_TRUE(outcome.halt);
    EXPECT_EQ(outcome.app_saved, c.after_the_file);
    if (c.after_the_file) {
      EXPECT_EQ(rig.files.files.count(outcome.app_file), 1u) << "named as the file system holds it";
    }
    EXPECT_EQ(rig.hooks.steps, (std::vector<std::string>{"tear down", "finish text",
                                                         std::string("report: ") + c.report}));
  }
}

TEST(RunSequenceTest, TheRuntimeErrorLineEndsInCrLfAsThePcPrintedIt) {
  Rig rig;
  rig.keyboard.keys = CourierKeys();
  // Operation 1 is the create, so it returns 5 and no file ever stands.
  rig.files.FailAt(1, 5);
  const RunOutcome outcome = rig.Run();
  EXPECT_EQ(outcome.exit_code, 5);
  EXPECT_FALSE(outcome.app_saved);
  EXPECT_EQ(rig.hooks.steps.back(), "report: " + RuntimeErrorReport(5, CreateCheck()) + "\r\n");
}

TEST(RunSequenceTest, LostClosingTextTurnsASuccessIntoItsCode) {
  Rig rig;
  rig.keyboard.keys = {0, 80, 0, 80, 0, 80, 0, 80, 13};
  rig.hooks.fail_text = true;
  EXPECT_EQ(rig.Run().exit_code, kExitOutputFailed);
}

TEST(RunSequenceTest, AnExceptionThatIsNoHaltStillTearsDownFirst) {
  Rig rig;
  rig.display.on_frame = [](testing::TestDisplay&) { throw std::runtime_error("broken"); };
  EXPECT_THROW(rig.Run(), std::runtime_error);
  // The single element also proves that neither the closing text nor a report followed.
  EXPECT_EQ(rig.hooks.steps, std::vector<std::string>{"tear down"});
}

}  // namespace
}  // namespace moonform::runner
