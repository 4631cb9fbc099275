// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/clock.h"

#include <gtest/gtest.h>

#include "platform/display.h"

namespace moonform::platform {
namespace {

TEST(FramePacerTest, DeadlinesAdvanceByWholePeriodsWhateverEachFrameCosts) {
  VirtualClock clock;
  FramePacer pacer(clock, 1000);
  pacer.WaitNextFrame();
  EXPECT_EQ(clock.Now(), 1000);
  clock.SleepUntil(clock.Now() + 300);  // a frame's work takes 300
  pacer.WaitNextFrame();
  EXPECT_EQ(clock.Now(), 2000);          // not 2300: the schedule holds
  clock.SleepUntil(clock.Now() + 1500);  // one slow frame, later than its deadline
  pacer.WaitNextFrame();
  EXPECT_EQ(clock.Now(), 3500);  // no sleep: already past
  pacer.WaitNextFrame();
  EXPECT_EQ(clock.Now(), 4000);  // back on the schedule
}

TEST(FramePacerTest, ALongStallRestartsTheScheduleInsteadOfRushing) {
  VirtualClock clock;
  FramePacer pacer(clock, 1000);
  pacer.WaitNextFrame();
  clock.SleepUntil(clock.Now() + 10'000);  // ten frames lost
  pacer.WaitNextFrame();
  const std::int64_t resumed = clock.Now();
  EXPECT_EQ(resumed, 11'000 + 1000);
  pacer.WaitNextFrame();
  EXPECT_EQ(clock.Now(), resumed + 1000);
}

TEST(FramePacerTest, RunsAtTheModeFrameRate) {
  VirtualClock clock;
  FramePacer pacer(clock, kFramePeriodNs);
  for (int i = 0; i < 70086; ++i) pacer.WaitNextFrame();
  // 70,086 frames take 1000 seconds, to within a frame.
  EXPECT_NEAR(static_cast<double>(clock.Now()) / 1e9, 1000.0, 0.015);
}

}  // namespace
}  // namespace moonform::platform
