// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <optional>
#include <string>

#include "flow/show.h"
#include "platform/halt.h"

namespace moonform::runner {

// How a run came out.
struct RunOutcome {
  int exit_code = 0;
  // Set when the run ended early.
  std::optional<platform::ShowHalted> halt;
  // The application file stands under its name (it may have been saved
  // before a halt), its base name and the whole name it was written under
  // (with the form's extension), code page 437.
  bool app_saved = false;
  std::string app_name;
  std::string app_file;
};

// What a front-end lends the run sequence besides the platform it hands the
// show. The sequence calls these on the thread that runs the show, in the
// order they are declared, each once, however the show ended.
class RunHooks {
 public:
  virtual ~RunHooks() = default;

  // The show is over, normally or by a halt: give back what graphics took
  // (the terminal's modes and main screen, the window) so that what follows
  // lands where the user sees it. Also called, and then the exception goes
  // on, when the show ends by an exception that is no halt.
  virtual void TearDown() {}
  // End the closing text's output (colours reset, cursor shown, the last
  // row printed). May set a failure: an exit code and one line of its own
  // words, used when the run itself succeeded.
  virtual void FinishText(RunOutcome& outcome) = 0;
  // Report how an early end came about (the outcome's `halt` is set).
  virtual void ReportHalt(const RunOutcome& outcome) = 0;
};

// The one order in which every front-end runs a show, after it has started
// (its display open, its session set up):
//
//   1. the show runs: start-up, menu, questionnaire, exit, closing screen;
//   2. `TearDown`;
//   3. `FinishText`;
//   4. `ReportHalt`, if the show halted;
//
// and the outcome is returned: exit code 0 after a normal run, the halt's
// code after a halt.
RunOutcome RunShow(const Platform& platform, ShowOptions options, RunHooks& hooks);

// A halt's report as one line, without its line end: the runtime-error line
// as the show made it, a front-end's message after "moonform: ", and for a
// closed show whether the application file was saved.
std::string HaltLine(const RunOutcome& outcome);
// The line end of that report: CR LF for the runtime-error line, as the
// PC's run-time printed it, a newline otherwise.
const char* HaltLineEnd(const platform::ShowHalted& halt);

}  // namespace moonform::runner
