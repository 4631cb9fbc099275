// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/clock.h"

namespace moonform::platform {

void FramePacer::WaitNextFrame() {
  const std::int64_t now = clock_.Now();
  if (!started_) {
    started_ = true;
    next_ = now + period_;
  } else {
    next_ += period_;
    if (now - next_ > kMaxLagFrames * period_) next_ = now + period_;
  }
  clock_.SleepUntil(next_);
}

}  // namespace moonform::platform
