// SPDX-License-Identifier: GPL-2.0-or-later
#include "headless/headless_frontend.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>

#include "headless/picture_files.h"
#include "headless/screen_json.h"
#include "native/native_run.h"
#include "platform/halt.h"
#include "platform/text_screen.h"
#include "posix/bounded_read.h"
#include "quoting/shown.h"
#include "runner/exit_codes.h"

namespace moonform::headless {
namespace {

// A line of the front-end's own on standard error, before the show runs.
std::string ErrorLine(const std::string& what) {
  return "moonform: " + what + "\n";
}

// Only builds the exception; the caller throws it. It carries the exit code with it, so a failed
// picture ends the show with `kExitOutputFailed`.
platform::ShowHalted OutputFailed(const std::string& why) {
  return platform::ShowHalted(platform::ShowHalted::Kind::kFrontEnd, runner::kExitOutputFailed,
                              why);
}

bool PrepareDirectory(const std::string& dir, const char* option, std::string* error) {
  // An empty name means the option wasn't given: there is nothing to make, and that counts as
  // success.
  if (dir.empty()) return true;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  // The second test refuses a path that exists but isn't a directory even when no error was set;
  // the message then ends without a reason.
  if (ec || !std::filesystem::is_directory(dir)) {
    *error = std::string(option) + " " + dir + ": cannot create the directory" +
             (ec ? ": " + ec.message() : "");
    return false;
  }
  return true;
}

// The headless part of a native run.
class HeadlessRun final : public native::NativeFrontEnd {
 public:
  // Keeps references only: the command line, display and keyboard must outlive this object. In
  // `RunHeadless` they do, being declared before it.
  HeadlessRun(const cli::CommandLine& cmd, HeadlessDisplay& display, HeadlessKeyboard& keyboard)
      : cmd_(cmd), display_(display), keyboard_(keyboard) {}

  platform::Display& display() override { return display_; }
  platform::Keyboard& keyboard() override { return keyboard_; }
  delivery::Source source() const override { return delivery::Source::kHeadless; }
  // `Finish` writes the screen from this pointer when `screen_out` is set, so the screen must be
  // attached before then. The mirror is not used.
  void AttachText(platform::TextScreen& screen, console::TerminalMirror&) override {
    screen_ = &screen;
  }
  // A script the show didn't use up says so; the screen file is written
  // after every run.
  int Finish(const runner::RunOutcome& outcome) override {
    // The run's own code wins: the failures below replace it only while it is 0. A run that ended
    // with `kExitScriptUsedUp` keeps that code even if its shots can't be synced, though the
    // message is still printed.
    int exit_code = outcome.exit_code;
    // A halted run naturally leaves entries behind, so the unused ones are reported only when the
    // show came to its own end.
    if (!outcome.halt) {
      if (const int line = keyboard_.FirstUnusedLine()) {
        std::cerr << ErrorLine(quoting::Shown(cmd_.keys) + ": the show ended before line " +
                               std::to_string(line) +
                               "; that line and the ones after it were not used");
      }
    }
    std::string error;
    // Shots are written without a sync of their own; this one call at the end covers them all.
    if (!cmd_.shots_dir.empty() && !SyncShots(cmd_.shots_dir, &error)) {
      std::cerr << ErrorLine(error);
      if (exit_code == 0) exit_code = runner::kExitOutputFailed;
    }
    if (!cmd_.screen_out.empty() && !WriteScreenJson(*screen_, cmd_.screen_out, &error)) {
      std::cerr << ErrorLine(error);
      if (exit_code == 0) exit_code = runner::kExitOutputFailed;
    }
    return exit_code;
  }

 private:
  const cli::CommandLine& cmd_;
  HeadlessDisplay& display_;
  HeadlessKeyboard& keyboard_;
  platform::TextScreen* screen_ = nullptr;
};

}  // namespace

void HeadlessDisplay::FrameStep() {
  // Counted before saving, so the first picture is number 1, the number at which `WriteFramePng`
  // clears old temporaries.
  ++frames_;
  if (!frames_dir_.empty()) {
    std::string error;
    if (!WriteFramePng(frames_dir_, frames_, frame(), palette(), &error)) {
      throw OutputFailed(error);
    }
  }
  pacer_.WaitNextFrame();
}

bool HeadlessKeyboard::KeyPressed() {
  // A key offered but not yet read stops the script here, so at most one scripted key is in the
  // buffer at a time.
  if (!buffer_.Empty()) return true;
  while (true) {
    // Tested before the end of the script, so a wait that is the last entry still runs its full
    // length before the run is halted.
    if (display_.frames() < wait_until_) return false;
    if (next_ == script_.steps.size()) {
      throw platform::ShowHalted(
          platform::ShowHalted::Kind::kFrontEnd, runner::kExitScriptUsedUp,
          "the key script is used up (frame " + std::to_string(display_.frames()) + ")");
    }
    // `next_` moves on before the entry is acted on, so it is always one past the last entry
    // taken; `FirstUnusedLine` counts on that.
    const keyscript::ScriptStep& step = script_.steps[next_++];
    if (const auto* key = std::get_if<keyscript::ScriptKey>(&step)) {
      buffer_.Push(key->key);
      return true;
    }
    if (const auto* wait = std::get_if<keyscript::ScriptWait>(&step)) {
      // Counted from the frame at which the entry is reached: a wait of 10 met at frame 40 answers
      // "no key" up to frame 49 and goes on at frame 50. A wait of 0 goes straight to the next
      // entry.
      wait_until_ = display_.frames() + wait->frames;
    } else if (const auto* shot = std::get_if<keyscript::ScriptShot>(&step)) {
      take_shot_(shot->name);
    }
  }
}

int HeadlessKeyboard::FirstUnusedLine() const {
  std::size_t first = next_;
  // A key still in the buffer was offered but not read, and it is the last entry taken, since
  // `KeyPressed` returns as soon as it pushes one. With `next_` at 5 and a key waiting, the first
  // unused entry is index 4; with the buffer empty it is index 5.
  if (!buffer_.Empty() && first > 0) --first;
  return first < script_.lines.size() ? script_.lines[first] : 0;
}

int RunHeadless(const cli::CommandLine& cmd) {
  std::error_code ec;
  // With `ec` the test doesn't throw: a path that doesn't exist is simply no directory, and the
  // read below reports it.
  if (std::filesystem::is_directory(cmd.keys, ec)) {
    std::cerr << ErrorLine("--keys " + quoting::Shown(cmd.keys) +
                           ": is a directory, not a key script");
    return runner::kExitUsage;
  }
  const posix::BoundedText read = posix::ReadFileBounded(cmd.keys, kMaxKeyScriptBytes);
  if (read.too_large) {
    std::cerr << ErrorLine("--keys " + quoting::Shown(cmd.keys) + ": larger than " +
                           std::to_string(kMaxKeyScriptBytes / 1024) +
                           " KiB; a key script is text, one entry a line");
    return runner::kExitUsage;
  }
  if (!read.text) {
    std::cerr << ErrorLine("--keys " + quoting::Shown(cmd.keys) +
                           ": cannot read the key script: " + std::strerror(read.error));
    return runner::kExitUsage;
  }
  const std::string& text = *read.text;
  std::string error;
  auto script = keyscript::ParseKeyScript(text, &error);
  if (!script) {
    std::cerr << ErrorLine(quoting::Shown(cmd.keys) + ": " + error);
    return runner::kExitUsage;
  }
  // --seed wins over the script's own. A recording that can't be made and a
  // bad form stop the run before anything is made.
  int refused = 0;
  // The script's seed is read here, before the script is moved into the keyboard. When no run is
  // made, `refused` holds the exit code to return.
  const std::unique_ptr<native::NativeRun> made =
      native::NativeRun::Start(cmd, native::Time::kVirtual, script->seed, &refused);
  if (!made) return refused;
  native::NativeRun& run = *made;
  // Without a directory for them the script's shots are not taken, and
  // nothing is said: a run for its video or its file asked for none.
  if (!PrepareDirectory(cmd.shots_dir, "--shots", &error) ||
      !PrepareDirectory(cmd.frames_dir, "--frames", &error)) {
    std::cerr << ErrorLine(error);
    return runner::kExitOutputFailed;
  }

  // The order of these locals matters: the keyboard and its shot taker both refer to the display,
  // and `headless` refers to both, so each is made after what it uses and destroyed before it.
  HeadlessDisplay display(run.clock(), cmd.frames_dir);
  HeadlessKeyboard keyboard(std::move(*script), display, [&](const std::string& name) {
    if (cmd.shots_dir.empty()) return;
    std::string why;
    if (!WriteShotPng(cmd.shots_dir + "/" + name + ".png", display.frame(), display.palette(),
                      &why)) {
      // Thrown from inside `KeyPressed`, this passes up through the show's test for a key and so
      // ends the show.
      throw OutputFailed(why);
    }
  });
  HeadlessRun headless(cmd, display, keyboard);
  return run.Run(headless);
}

}  // namespace moonform::headless
