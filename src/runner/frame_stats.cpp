/*
 * Collects a run's frame and picture counts and turns them into one summary line. Each present
 * time is kept until the end, because the quantiles are picked from the full list.
 */
#include "runner/frame_stats.h"

#include <algorithm>
#include <cstdio>

namespace moonform::frontends {

void FrameStats::CountPresented(std::int64_t ns, std::uint64_t bytes) {
  present_ns_.push_back(ns);
  bytes_ += bytes;
}

double FrameStats::PresentMs(double q) const {
  if (present_ns_.empty()) return 0;
  // A copy, since the selection below reorders its input and this method is const.
  std::vector<std::int64_t> sorted = present_ns_;
  // Nearest rank: ten times give index 5 for q = 0.5 (4.5 + 0.5) and 9, the slowest, for 0.99.
  const auto k = static_cast<std::size_t>(q * static_cast<double>(sorted.size() - 1) + 0.5);
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(k), sorted.end());
  return static_cast<double>(sorted[k]) / 1e6;
}

std::string FrameStats::Line() const {
  char buf[200];
  std::snprintf(buf, sizeof buf,
                "moonform stats: frames=%llu presented=%llu late=%llu present_ms_p50=%.2f "
                "present_ms_p99=%.2f bytes=%llu\n",
                static_cast<unsigned long long>(frames_),
                static_cast<unsigned long long>(presented()),
                static_cast<unsigned long long>(late_), PresentMs(0.5), PresentMs(0.99),
                static_cast<unsigned long long>(bytes_));
  return buf;
}

}  // namespace moonform::frontends
