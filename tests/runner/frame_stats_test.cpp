/*
 * Checks the text of the stats line, first with nothing counted and then after a known mix of
 * counts.
 */
#include "runner/frame_stats.h"

#include <gtest/gtest.h>

namespace moonform::frontends {
namespace {

TEST(FrameStats, TheLineCountsFramesPicturesLateAndBytes) {
  FrameStats s;
  EXPECT_EQ(s.Line(),
            "moonform stats: frames=0 presented=0 late=0 present_ms_p50=0.00 present_ms_p99=0.00 "
            "bytes=0\n");
  for (int i = 0; i < 300; ++i) s.CountFrame();
  s.CountLate();
  s.CountLate();
  // 100 pictures of 1 to 100 ms, given out of order.
  for (int i = 100; i >= 1; --i) s.CountPresented(i * 1'000'000LL, 1000);
  // Of the sorted times 1 to 100, p50 is the one at zero-based index 50 and p99 the one at 98.
  EXPECT_EQ(s.Line(),
            "moonform stats: frames=300 presented=100 late=2 present_ms_p50=51.00 "
            "present_ms_p99=99.00 bytes=100000\n");
}

}  // namespace
}  // namespace moonform::frontends
