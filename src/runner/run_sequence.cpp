// SPDX-License-Identifier: GPL-2.0-or-later
#include "runner/run_sequence.h"

#include "pc/cp437.h"

namespace moonform::runner {

// Runs the show and turns its end into a RunOutcome: a ShowHalted is kept there with its exit code
// and passes through the same closing steps as a normal run, while any other exception gets only
// TearDown and goes on to the caller. HaltLine and HaltLineEnd put a kept halt into words.
RunOutcome RunShow(const Platform& platform, ShowOptions options, RunHooks& hooks) {
  RunOutcome outcome;
  Show show(platform, options);
  try {
    outcome.exit_code = show.Run();
  } catch (const platform::ShowHalted& halt) {
    outcome.exit_code = halt.exit_code();
    outcome.halt = halt;
  } catch (...) {
    hooks.TearDown();  // the terminal first, whatever went wrong
    throw;
  }
  outcome.app_saved = show.app_written();
  outcome.app_name = show.app_name();
  outcome.app_file = show.app_file_name();
  hooks.TearDown();
  hooks.FinishText(outcome);
  if (outcome.halt) hooks.ReportHalt(outcome);
  return outcome;
}

// The outcome must hold a halt; a normal run's has none to dereference.
std::string HaltLine(const RunOutcome& outcome) {
  const platform::ShowHalted& halt = *outcome.halt;
  switch (halt.kind()) {
    case platform::ShowHalted::Kind::kRuntimeError:
      return halt.message();
    case platform::ShowHalted::Kind::kFrontEnd:
      return "moonform: " + halt.message();
    case platform::ShowHalted::Kind::kClosed:
      break;
  }
  // A kClosed halt ends up here; the file name is code page 437, hence the conversion.
  return "moonform: the show was closed; " + (outcome.app_saved
                                                  ? pc::Cp437ToUtf8(outcome.app_file) + " was saved"
                                                  : std::string("nothing was saved"));
}

const char* HaltLineEnd(const platform::ShowHalted& halt) {
  return halt.kind() == platform::ShowHalted::Kind::kRuntimeError ? "\r\n" : "\n";
}

}  // namespace moonform::runner
