// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "capture/session_capture.h"
#include "cli/command_line.h"
#include "console/console_hooks.h"
#include "console/terminal_mirror.h"
#include "delivery/outbox.h"
#include "flow/show.h"
#include "native/delivery_report.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/text_screen.h"
#include "posix/posix_file_system.h"
#include "posix/signal_cleanup.h"
#include "runner/run_sequence.h"

namespace moonform::native {

// What a native front-end lends its run besides the clock and files the run
// owns: its display and keyboard, and the few steps that are its own. Each
// step is called once, in the order declared; a front-end overrides only
// the ones it needs.
class NativeFrontEnd {
 public:
  virtual ~NativeFrontEnd() = default;

  virtual platform::Display& display() = 0;
  virtual platform::Keyboard& keyboard() = 0;

  // The text screen and its mirror on standard output exist: a front-end
  // that shows the text screen itself subscribes, the terminal styles the
  // mirror.
  virtual void AttachText(platform::TextScreen& /*screen*/, console::TerminalMirror& /*mirror*/) {}
  // The recording exists (the window's Ctrl+F12 starts and stops videos).
  virtual void AttachCapture(capture::SessionCapture& /*capture*/) {}
  // The show is over: give back what graphics took (`runner::RunHooks`),
  // before the closing text's output is finished or a halt reported.
  virtual void TearDown() {}
  // After the run sequence, before the recording is finished: the
  // terminal's modes come back, so a recording's failure line lands on the
  // terminal as it was found.
  virtual void Restore() {}
  // After the run's recording is finished: what the front-end still shows
  // or writes (the window's text screen until a key, the headless screen
  // file). Returns the exit code, the outcome's unless it fails itself.
  virtual int Finish(const runner::RunOutcome& outcome) { return outcome.exit_code; }
  // The --stats line, or "" for none.
  virtual std::string StatsLine() const { return ""; }
  // Which front-end the board is told the application came from.
  virtual delivery::Source source() const = 0;
  // The delivery is being sent, before `Finish`: a front-end that shows
  // what became of the application itself (the window's title) takes its
  // line from `report` while it finishes; every line it leaves is said on
  // standard error after `Finish`.
  virtual void Delivering(DeliveryReport& /*report*/) {}
};

// How the run's time passes: the machine's, or virtual (headless: a whole
// run takes milliseconds, and recording on the show's thread costs nothing).
enum class Time { kReal, kVirtual };

// One native run of the show, in one order for every native front-end. What
// the command line asks for is checked, and the form read, before any POSIX
// object exists (`Start`):
//
//   1. the recordings (`--record`, `--record-keys`): one that can't be made (a
//      link, a directory or a read-only file under the name, a missing
//      directory) is refused with one line, `runner::kExitOutputFailed`;
//   2. the clock (`Time`);
//   3. the seed, resolved once: --seed, else the key script's, else the
//      time of day (`SeedOf`), so a recorded key script can hold it;
//   4. the show's options: a form file is read here, once, before any
//      display opens; its faults are named one line each and end the run
//      with `runner::kExitBadForm`;
//
// then the run is made, its members in this order:
//
//   5. the application file's file system;
//   6. the signal clean-up, from here on in force: the front-end's own start
//      (its display, the terminal's session on `signals()`) comes after, so
//      its restore hook joins the chain; the window asks SDL to take no
//      signals;
//   7. the text screen and the console hooks (the closing text mirrored to
//      standard output; the front-end's `TearDown`);
//
// then the front-end starts on `clock()` and calls `Run(front_end)`:
//
//   8. `AttachText`, then the recording, fed by the display's frame
//      boundary (one whose file can't be created: `Restore`, its line,
//      `runner::kExitOutputFailed`, before the show), `AttachCapture`;
//   9. the run sequence (`runner::RunShow`) with the show's keyboard (the
//      key recorder's when keys are recorded);
//  10. `Restore`, the run's recording finished (`FinishRun`: a video the
//      window's Ctrl+F12 started goes on), then, when the form (or
//      --submit) names a board and a file was saved, the application put
//      in the outbox and sent, and, whatever the form, what earlier runs
//      left waiting there sent too, on a thread of its own (`DeliveryReport`)
//      while `Finish` runs (`Delivering` before it); then what became of
//      them on standard error unless the front-end took it, every recording
//      finished, the --stats line.
//
// The objects are destroyed in the reverse order: the front-end's (made
// after this object) before the text screen and the file system.
class NativeRun {
 public:
  // Steps 1 to 7: the run, or nullptr when the command line's recordings,
  // form or --submit address refuse it, with `*exit_code` set and the reason said on standard
  // error; the front-end then starts nothing. `script_seed` is a key
  // script's `seed` entry, which --seed overrides.
  static std::unique_ptr<NativeRun> Start(const cli::CommandLine& command_line, Time time,
                                          std::optional<std::uint32_t> script_seed, int* exit_code);
  NativeRun(const NativeRun&) = delete;
  NativeRun& operator=(const NativeRun&) = delete;

  platform::Clock& clock() { return *clock_; }
  // The form the show plays: the form file's, or the built-in one.
  const Form& form() const { return form_ ? *form_ : BuiltinForm(); }
  posix::SignalCleanup& signals() { return signals_; }
  std::uint32_t seed() const { return options_.seed.value_or(0); }
  // The application file's file system (where the file went, once saved).
  const posix::PosixFileSystem& files() const { return files_; }

  // Runs the show on the front-end (started on `clock()`) and returns the
  // exit code.
  int Run(NativeFrontEnd& front_end);

 private:
  NativeRun(const cli::CommandLine& command_line, Time time, std::unique_ptr<platform::Clock> clock,
            std::optional<Form> form, std::uint32_t seed);
  // Step 10's delivery, on the report's thread: the file saved at `saved`
  // (a full path; "" for none) into the outbox and to the board, as
  // `source`, then the entries of earlier runs.
  void Deliver(DeliveryReport& report, delivery::Source source, const std::string& saved) const;
  // The saved file's entry put and sent; its path while it waits, else "".
  std::string DeliverSaved(DeliveryReport& report, delivery::Source source,
                           const std::string& saved, const delivery::Outbox& outbox) const;

  const cli::CommandLine& command_line_;
  Time time_;
  std::unique_ptr<platform::Clock> clock_;
  std::optional<Form> form_;
  ShowOptions options_;
  posix::PosixFileSystem files_;
  posix::SignalCleanup signals_;
  platform::TextScreen screen_;
  NativeFrontEnd* front_end_ = nullptr;
  console::ConsoleHooks hooks_;
};

}  // namespace moonform::native
