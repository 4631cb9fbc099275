// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "platform/clock.h"

namespace moonform::posix {

// The machine's clocks; sleeps really sleep.
class SystemClock final : public platform::Clock {
 public:
  std::int64_t Now() override;
  void SleepUntil(std::int64_t deadline) override;
  std::uint32_t TimeOfDay() override;
};

}  // namespace moonform::posix
