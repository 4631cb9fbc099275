// SPDX-License-Identifier: GPL-2.0-or-later
#include "frame_stats/frame_stats.h"

#include <algorithm>
#include <cstdio>

namespace moonform::frame_stats {

void FrameStats::Presented(std::int64_t ns) {
  // A long run keeps a few megabytes of times: 70 a second, 8 bytes each.
  present_ns_.push_back(ns);
}

void FrameStats::Presented(std::int64_t ns, std::uint64_t bytes) {
  Presented(ns);
  bytes_ += bytes;
  counts_bytes_ = true;
}

double FrameStats::PresentMs(int p) const {
  if (present_ns_.empty()) return 0.0;
  std::vector<std::int64_t> sorted = present_ns_;
  // The nearest-rank percentile: the smallest time that at least p % of the
  // times do not exceed.
  const std::size_t n = sorted.size();
  std::size_t rank = (static_cast<std::size_t>(std::clamp(p, 0, 100)) * n + 99) / 100;
  rank = std::clamp<std::size_t>(rank, 1, n);
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(rank - 1),
                   sorted.end());
  return static_cast<double>(sorted[rank - 1]) / 1e6;
}

std::string FrameStats::Line() const {
  char text[160];
  std::snprintf(text, sizeof text,
                "moonform stats: frames=%lld presented=%lld late=%lld present_ms_p50=%.3f "
                "present_ms_p99=%.3f",
                static_cast<long long>(frames_), static_cast<long long>(presented()),
                static_cast<long long>(late_), PresentMs(50), PresentMs(99));
  std::string line = text;
  if (counts_bytes_) line += " bytes=" + std::to_string(bytes_);
  return line;
}

}  // namespace moonform::frame_stats
