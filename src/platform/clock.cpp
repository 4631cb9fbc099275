// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/clock.h"

namespace moonform::platform {

// Steps the fixed schedule that `WaitNextFrame` sleeps to: with period 10 and deadline 100, a call
// at 150 returns 110, but one at 151 restarts at 161.
std::int64_t FramePacer::AdvanceDeadline() {
  const std::int64_t now = clock_.Now();
  if (!started_) {
    started_ = true;
    next_ = now + period_;
  } else {
    next_ += period_;
    if (now - next_ > kMaxLagFrames * period_) next_ = now + period_;
  }
  return next_;
}

void FramePacer::WaitNextFrame() {
  clock_.SleepUntil(AdvanceDeadline());
}

}  // namespace moonform::platform
