// SPDX-License-Identifier: GPL-2.0-or-later
#include "posix/system_clock.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace moonform::posix {

// Sleeps are timed on the steady clock, which changes to the wall clock don't move, while the time
// of day is read from the system clock in local time.
std::int64_t SystemClock::Now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// `deadline` is on the scale of Now(); one already passed returns at once.
void SystemClock::SleepUntil(std::int64_t deadline) {
  const std::int64_t left = deadline - Now();
  if (left > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(left));
}

std::uint32_t SystemClock::TimeOfDay() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  const int seconds = (local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec;
  // Hundredths of a second since local midnight: 01:02:03.456 is 3723 seconds, giving 372300 + 45
  // = 372345.
  return static_cast<std::uint32_t>(seconds * 100 + millis / 10);
}

}  // namespace moonform::posix
