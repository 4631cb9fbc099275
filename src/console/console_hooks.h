// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdio>
#include <functional>

#include "console/terminal_mirror.h"
#include "platform/text_screen.h"
#include "runner/run_sequence.h"

namespace moonform::console {

// The run hooks of the native front-ends: the closing screen is typed on
// standard output as it is written (`TerminalMirror`), and a halt is reported
// on standard error. `tear_down` (may be empty) gives back the front-end's
// graphics before either is printed.
//
// Standard output that fails while the closing text is written (a full disk,
// a broken device) turns a successful run into `kExitOutputFailed` with one
// line on standard error; standard output that was never opened is no
// failure, as a desktop launcher may start the program so (`main` puts
// /dev/null there).
class ConsoleHooks final : public runner::RunHooks {
 public:
  ConsoleHooks(platform::TextScreen& screen, std::function<void()> tear_down);

  void TearDown() override;
  void FinishText(runner::RunOutcome& outcome) override;
  void ReportHalt(const runner::RunOutcome& outcome) override;

  // The closing text's mirror: a front-end sets its style, or shows the text
  // screen too and hands the screen's changes on to it.
  TerminalMirror& mirror() { return mirror_; }

 private:
  std::function<void()> tear_down_;
  TerminalMirror mirror_;
};

}  // namespace moonform::console
