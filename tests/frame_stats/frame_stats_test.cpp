// SPDX-License-Identifier: GPL-2.0-or-later
#include "frame_stats/frame_stats.h"

#include <gtest/gtest.h>

namespace moonform::frame_stats {
namespace {

TEST(FrameStats, TheLineCountsFramesPicturesLateAndBytes) {
  FrameStats s;
  EXPECT_EQ(s.Line(),
            "moonform stats: frames=0 presented=0 late=0 present_ms_p50=0.000 "
            "present_ms_p99=0.000");
  for (int i = 0; i < 300; ++i) s.Frame();
  s.Late();
  s.Late();
  // 100 pictures of 1 to 100 ms, given out of order: the nearest-rank
  // percentiles are 50 and 99 ms.
  for (int i = 100; i >= 1; --i) s.Presented(i * 1'000'000LL);
  EXPECT_EQ(s.Line(),
            "moonform stats: frames=300 presented=100 late=2 present_ms_p50=50.000 "
            "present_ms_p99=99.000");
  // A terminal counts its pictures' bytes, and the line says so.
  s.Presented(1'000'000, 4096);
  s.Presented(1'000'000, 1000);
  EXPECT_EQ(s.bytes(), 5096u);
  EXPECT_NE(s.Line().find(" presented=102 "), std::string::npos) << s.Line();
  EXPECT_EQ(s.Line().substr(s.Line().rfind(' ')), " bytes=5096");
}

}  // namespace
}  // namespace moonform::frame_stats
