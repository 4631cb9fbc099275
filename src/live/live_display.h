// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstddef>

#include "frame_stats/frame_stats.h"
#include "keyboard/pc_keyboard.h"
#include "platform/clock.h"
#include "platform/display.h"

namespace moonform::live {

// What every display a person watches and types into has: the clock that
// paces its frames at the show's 70.086 Hz (`pacer()`) and times the key
// repeat, the PC keyboard its input goes into, and the counts behind
// --stats. The window, the terminal and the page derive from it; each still
// presents, pumps its input and sleeps in its own `WaitFrame`, which starts
// with `TellFrameBoundary()` (where a recording takes its frames).
class LiveDisplay : public platform::Display {
 public:
  // The keys typed, for the show to read.
  keyboard::PcKeyboard& keyboard() { return keyboard_; }
  const frame_stats::FrameStats& stats() const { return stats_; }
  platform::Clock& clock() { return clock_; }

 protected:
  // `clock` must outlive the display; at most `max_waiting` keys wait behind
  // the keyboard's buffer, and runs of text as far as `max_waiting_text`
  // (`PcKeyboard`).
  explicit LiveDisplay(platform::Clock& clock,
                       std::size_t max_waiting = keyboard::PcKeyboard::kMaxWaiting,
                       std::size_t max_waiting_text = keyboard::PcKeyboard::kAnyText);

  platform::FramePacer& pacer() { return pacer_; }
  frame_stats::FrameStats& counts() { return stats_; }

 private:
  platform::Clock& clock_;
  platform::FramePacer pacer_;
  keyboard::PcKeyboard keyboard_;
  frame_stats::FrameStats stats_;
};

}  // namespace moonform::live
