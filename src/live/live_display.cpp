// SPDX-License-Identifier: GPL-2.0-or-later
#include "live/live_display.h"

namespace moonform::live {

// Runs a live display's frame boundary through the front-end's overrides, with one clock for
// pacing and key repeat.
LiveDisplay::LiveDisplay(platform::Clock& clock, std::size_t max_waiting,
                         std::size_t max_waiting_text)
    : clock_(clock),
      pacer_(clock, platform::kFramePeriodNs),
      keyboard_(max_waiting, max_waiting_text) {}

void LiveDisplay::FrameStep() {
  Pace();
  if (CountsFrame()) stats_.Frame();
  ShowFrame();
  PumpInput();
  // After `PumpInput`, so that keys it queued can enter the buffer at this boundary.
  keyboard_.Tick(clock_.Now());
}

}  // namespace moonform::live
