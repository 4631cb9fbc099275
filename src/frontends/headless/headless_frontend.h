// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "cli/command_line.h"
#include "keyscript/key_script.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/halt.h"
#include "platform/keyboard.h"

namespace moonform::headless {

// A display that shows nothing: its frame boundary counts frames on a virtual
// clock and, with a frames directory, saves every frame as a numbered PNG.
class HeadlessDisplay : public platform::Display {
 public:
  HeadlessDisplay(platform::Clock& clock, std::string frames_dir)
      : pacer_(clock, platform::kFramePeriodNs), frames_dir_(std::move(frames_dir)) {}

  // Frame boundaries passed so far.
  long frames() const { return frames_; }

 protected:
  // After the frame observers: saves the frame (if asked to), then lets one
  // frame period pass.
  void FrameStep() override;

 private:
  platform::FramePacer pacer_;
  std::string frames_dir_;
  long frames_ = 0;
};

// The keyboard of a headless run: keys come from a script. The next key goes
// into the type-ahead buffer when the show tests for a key and the buffer is
// empty (and any wait has run out), so each key is read by the first pass that
// looks for one. Shots are taken at the first test for a key after every entry
// before them has been read. A test for a key after the script is used up ends
// the run with `kExitScriptUsedUp`.
class HeadlessKeyboard : public platform::Keyboard {
 public:
  using ShotTaker = std::function<void(const std::string& name)>;

  HeadlessKeyboard(keyscript::KeyScript script, const HeadlessDisplay& display, ShotTaker take_shot)
      : script_(std::move(script)), display_(display), take_shot_(std::move(take_shot)) {}

  bool KeyPressed() override;
  std::uint8_t ReadKey() override { return buffer_.ReadKey(); }

  // The script line of the first entry the run left unused (a key offered
  // but not read, or any entry after it), or 0 when every entry was used.
  int FirstUnusedLine() const;

 private:
  keyscript::KeyScript script_;
  const HeadlessDisplay& display_;
  ShotTaker take_shot_;
  platform::TypeAheadBuffer buffer_;
  std::size_t next_ = 0;
  long wait_until_ = 0;
};

// The largest key script a run reads: far more than any show can use.
inline constexpr std::size_t kMaxKeyScriptBytes = 1024 * 1024;

// Runs one headless show as the command line says and returns the exit code.
// Messages go to standard error; the closing screen to standard output. A key
// script that is a directory, can't be read, is larger than
// `kMaxKeyScriptBytes` or is malformed gets one line and `kExitUsage`.
int RunHeadless(const cli::CommandLine& command_line);

}  // namespace moonform::headless
