// SPDX-License-Identifier: GPL-2.0-or-later
#include "native/native_run.h"

#include <fcntl.h>
#include <unistd.h>

#include <iostream>

#include "delivery/sender.h"
#include "formfile/form_file.h"
#include "posix/bounded_read.h"
#include "posix/system_clock.h"
#include "quoting/shown.h"
#include "runner/exit_codes.h"

namespace moonform::native {
namespace {

// Carries one run of the show from the command line to an exit code. The constructor picks the
// clock, settles the seed and reads the form file into the options; `Run` then hands the
// front-end's display, the recorder's keyboard and that clock to `RunShow`, and finishes the
// recording between the front-end's closing steps. `Run` looks at neither `RecordingRefused` nor
// `form_failed()`, so a front-end has to ask both before calling it.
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
  // --submit sends this run's application elsewhere than the form says (or
  // sends it at all), under the same rule as a form's address.
  if (!command_line.submit.empty()) {
    if (const std::string problem = SubmitUrlProblem(command_line.submit); !problem.empty()) {
      std::cerr << "moonform: --submit " << quoting::Shown(command_line.submit) << ": " << problem
                << "\n"
                << std::flush;
      *exit_code = runner::kExitUsage;
      return nullptr;
    }
    if (!form) form = BuiltinForm();
    if (!form->submit) form->submit.emplace();
    form->submit->url = command_line.submit;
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
  // The saved file's path is read here, on the run's own thread.
  DeliveryReport report([this, source = front_end.source(),
                         saved = outcome.app_saved ? files_.SavedPath() : std::string()](
                            DeliveryReport& r) { Deliver(r, source, saved); });
  front_end.Delivering(report);
  const int exit_code = front_end.Finish(outcome);
  for (const std::string& line : report.Finish()) {
    std::cerr << "moonform: " << line << "\n" << std::flush;
  }
  capture.Finish();
  if (command_line_.stats) {
    if (const std::string line = front_end.StatsLine(); !line.empty()) {
      std::cerr << line << "\n" << std::flush;
    }
  }
  return exit_code;
}

void NativeRun::Deliver(DeliveryReport& report, delivery::Source source,
                        const std::string& saved) const {
  const std::string folder = delivery::OutboxFolder();
  const delivery::Outbox outbox(folder);
  const std::string sent =
      !saved.empty() && form().submit ? DeliverSaved(report, source, saved, outbox) : "";
  // Then what earlier runs left waiting, whatever this run's form, now that
  // this one's fate is told. An empty outbox loads nothing.
  if (folder.empty()) return;
  const delivery::WaitingSent earlier = delivery::SendWaiting(outbox, sent);
  if (std::string line = delivery::EarlierLine(earlier, outbox); !line.empty()) {
    report.Note(std::move(line));
  }
}

std::string NativeRun::DeliverSaved(DeliveryReport& report, delivery::Source source,
                                    const std::string& saved,
                                    const delivery::Outbox& outbox) const {
  const FormSubmit& submit = *form().submit;
  if (outbox.folder().empty()) {
    report.TellPlayer("not sent: neither XDG_STATE_HOME nor HOME names a folder for the outbox");
    return "";
  }
  const int fd = open(saved.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  posix::BoundedText read;
  if (fd >= 0) {
    read = posix::ReadBounded(fd, delivery::kMaxApplicationBytes);
    close(fd);
  }
  if (!read.text) {
    report.TellPlayer("not sent: the saved file can't be read back");
    return "";
  }
  delivery::Entry entry;
  entry.url = submit.url;
  entry.source = std::string(delivery::SourceName(source));
  entry.file_name = saved.substr(saved.rfind('/') + 1);
  entry.bytes = std::move(*read.text);
  const delivery::Delivery delivery = delivery::Submit(outbox, std::move(entry));
  report.TellPlayer(delivery::PlayerLine(delivery, submit.note));
  return delivery.path;
}

}  // namespace moonform::native
