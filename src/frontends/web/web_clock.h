// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "platform/clock.h"

namespace moonform::web {

// The browser's clocks. `Now` is the page's monotonic clock
// (performance.now), `TimeOfDay` the local time from the page's Date.
//
// `SleepUntil` gives the browser the thread: the show's stack is put aside
// (Asyncify) and the page runs its events, paints and timers until a timer
// wakes the show at the deadline. It yields at least once even when the
// deadline has passed, so a show that falls behind still lets the page paint
// and take keys. A hidden tab's timers are slowed by the browser; the show
// then runs slower, never faster.
class WebClock final : public platform::Clock {
 public:
  std::int64_t Now() override;
  void SleepUntil(std::int64_t deadline) override;
  std::uint32_t TimeOfDay() override;
};

}  // namespace moonform::web
