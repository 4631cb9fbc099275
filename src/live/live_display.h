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
// --stats. The window, the terminal and the page derive from it.
//
// Its frame boundary runs, after the frame observers (`Display::WaitFrame`),
// the same steps in every live front-end, each front-end filling in its own:
// `Pace` (sleep to the frame's deadline), the frame counted when
// `CountsFrame`, `ShowFrame` (the picture, when one is due), `PumpInput` (the
// events that came meanwhile, into `keyboard()`), and the keyboard's
// `Tick` (its typematic repeat).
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

  // Sleeps to the next frame's deadline; the pacer's wait unless a front-end
  // has work to do meanwhile.
  virtual void Pace() { pacer_.WaitNextFrame(); }
  // Whether this frame counts in the statistics (the show is in graphics).
  virtual bool CountsFrame() const = 0;
  // Shows the frame buffer, when a picture is due.
  virtual void ShowFrame() = 0;
  // Takes in the input that came since the last frame; may throw
  // `ShowHalted` (a closed window, a terminal gone).
  virtual void PumpInput() = 0;

 private:
  void FrameStep() final;

  platform::Clock& clock_;
  platform::FramePacer pacer_;
  keyboard::PcKeyboard keyboard_;
  frame_stats::FrameStats stats_;
};

}  // namespace moonform::live
