// SPDX-License-Identifier: GPL-2.0-or-later
#include "native/native_run.h"

#include <iostream>

#include "formfile/form_file.h"
#include "posix/system_clock.h"
#include "runner/exit_codes.h"

namespace moonform::native {
namespace {

std::unique_ptr<platform::Clock> MakeClock(Time time) {
  if (time == Time::kVirtual) return std::make_unique<platform::VirtualClock>();
  return std::make_unique<posix::SystemClock>();
}

// True when the recordings the command line asks for can't be made, which
// one line on standard error then says.
bool RecordingRefused(const cli::CommandLine& command_line) {
  const std::string refusal =
      capture::SessionCapture::Refusal(command_line.record, command_line.record_keys);
  if (refusal.empty()) return false;
  std::cerr << "moonform: " << refusal << "\n" << std::flush;
  return true;
}

}  // namespace

std::unique_ptr<NativeRun> NativeRun::Start(const cli::CommandLine& command_line, Time time,
                                            std::optional<std::uint32_t> script_seed,
                                            int* exit_code) {
  if (RecordingRefused(command_line)) {
    *exit_code = runner::kExitOutputFailed;
    return nullptr;
  }
  std::unique_ptr<platform::Clock> clock = MakeClock(time);
  const std::uint32_t seed = SeedOf(command_line.seed ? command_line.seed : script_seed, *clock);
  // The form file is read here, once, before any display opens.
  std::optional<Form> form;
  if (!command_line.form_file.empty()) {
    formfile::FormResult read = formfile::LoadFormFile(command_line.form_file);
    std::cerr << formfile::ProblemLines(command_line.form_file, read.problems) << std::flush;
    if (!read.form) {
      *exit_code = runner::kExitBadForm;
      return nullptr;
    }
    form = std::move(read.form);
  }
  return std::unique_ptr<NativeRun>(
      new NativeRun(command_line, time, std::move(clock), std::move(form), seed));
}

NativeRun::NativeRun(const cli::CommandLine& command_line, Time time,
                     std::unique_ptr<platform::Clock> clock, std::optional<Form> form,
                     std::uint32_t seed)
    : command_line_(command_line),
      time_(time),
      clock_(std::move(clock)),
      form_(std::move(form)),
      options_{seed, this->form()},
      screen_(*clock_),
      hooks_(screen_, [this] {
        if (front_end_) front_end_->TearDown();
      }) {}

int NativeRun::Run(NativeFrontEnd& front_end) {
  front_end_ = &front_end;
  front_end.AttachText(screen_, hooks_.mirror());
  capture::SessionCapture capture(command_line_.record,
                                  time_ == Time::kVirtual ? capture::Encoding::kOnTheShowsThread
                                                          : capture::Encoding::kOwnThread,
                                  command_line_.record_keys, seed(), front_end.display(),
                                  front_end.keyboard(), screen_);
  // A recording whose file can't be created stops the run before the show
  // shows anything, as one that is refused outright does.
  if (!capture.started()) {
    front_end.Restore();
    capture.Finish();
    return runner::kExitOutputFailed;
  }
  front_end.AttachCapture(capture);
  const runner::RunOutcome outcome =
      runner::RunShow(Platform{front_end.display(), capture.keyboard(), screen_, *clock_, files_},
                      options_, hooks_);
  front_end.Restore();
  // The run's video and key script end with the run; a video the window's
  // Ctrl+F12 started goes on through the front-end's `Finish` (its text
  // screen's wait) until Ctrl+F12 or the end.
  capture.FinishRun();
  const int exit_code = front_end.Finish(outcome);
  capture.Finish();
  if (command_line_.stats) {
    if (const std::string line = front_end.StatsLine(); !line.empty()) {
      std::cerr << line << "\n" << std::flush;
    }
  }
  return exit_code;
}

}  // namespace moonform::native
