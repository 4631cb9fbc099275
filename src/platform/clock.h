// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>

namespace moonform::platform {

// Time as the show needs it: a monotonic clock for frame deadlines and
// delays, a sleep, and the time of day once at start for the random seed.
class Clock {
 public:
  virtual ~Clock() = default;

  // Monotonic nanoseconds since an arbitrary start.
  virtual std::int64_t Now() = 0;
  // Returns once `Now()` has reached `deadline` (at once if it has already).
  virtual void SleepUntil(std::int64_t deadline) = 0;
  // Hundredths of a second since local midnight, as the DOS clock tells it.
  virtual std::uint32_t TimeOfDay() = 0;

  void SleepFor(std::int64_t ns) { SleepUntil(Now() + ns); }
};

// Time that passes only when slept: a whole headless run costs no real time.
class VirtualClock final : public Clock {
 public:
  explicit VirtualClock(std::uint32_t time_of_day = 0) : time_of_day_(time_of_day) {}
  std::int64_t Now() override { return now_; }
  void SleepUntil(std::int64_t deadline) override {
    if (deadline > now_) now_ = deadline;
  }
  std::uint32_t TimeOfDay() override { return time_of_day_; }

 private:
  std::int64_t now_ = 0;
  std::uint32_t time_of_day_;
};

// Paces frames by deadlines on a clock: each deadline is the previous one plus
// one period, so the average rate is exact whatever each sleep overshoots. After
// a stall of more than `kMaxLagFrames` periods the schedule restarts from now
// instead of rushing through the missed frames.
class FramePacer {
 public:
  static constexpr int kMaxLagFrames = 4;

  FramePacer(Clock& clock, std::int64_t period_ns) : clock_(clock), period_(period_ns) {}

  // Sleeps until the next frame deadline and returns.
  void WaitNextFrame();
  // Moves on to the next frame deadline and returns it, without sleeping: for
  // a caller that has work to do until then (`WaitNextFrame` is this, then a
  // sleep to the deadline).
  std::int64_t AdvanceDeadline();
  // The deadline `WaitNextFrame` will sleep to (after the first call).
  std::int64_t next_deadline() const { return next_; }

 private:
  Clock& clock_;
  std::int64_t period_;
  std::int64_t next_ = 0;
  bool started_ = false;
};

}  // namespace moonform::platform
