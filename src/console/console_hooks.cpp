// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/console_hooks.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "runner/exit_codes.h"

namespace moonform::console {

// Ends a run on the native front-ends: the graphics are given back at most once, the mirror's last
// text goes out before standard output is flushed and checked, and a halt goes to standard error.
ConsoleHooks::ConsoleHooks(platform::TextScreen& screen, std::function<void()> tear_down)
    : tear_down_(std::move(tear_down)), mirror_(screen, stdout) {}

void ConsoleHooks::TearDown() {
  if (tear_down_) tear_down_();
  tear_down_ = nullptr;
}

void ConsoleHooks::FinishText(runner::RunOutcome& outcome) {
  mirror_.Finish();
  // Cleared so that a value read below comes from this flush; an earlier error of the mirror goes
  // first.
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  int error = mirror_.write_error();
  if (!flushed && error == 0) error = errno;
  if (error == 0 || error == EBADF) return;
  std::fprintf(stderr, "moonform: cannot write the closing text: %s\n", std::strerror(error));
  std::fflush(stderr);
  if (outcome.exit_code == 0) outcome.exit_code = runner::kExitOutputFailed;
}

void ConsoleHooks::ReportHalt(const runner::RunOutcome& outcome) {
  const std::string line = runner::HaltLine(outcome);
  std::fputs(line.c_str(), stderr);
  std::fputs(runner::HaltLineEnd(*outcome.halt), stderr);
  std::fflush(stderr);
}

}  // namespace moonform::console
