// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace moonform::frame_stats {

// What a live front-end did with the show's frames, for `--stats`: how many
// frame boundaries passed in graphics mode, how many pictures were put on the
// screen, how many frames were left unshown because they came late, and how
// long presenting a picture took. The front-end counts at its frame boundary;
// nothing here reads a clock.
class FrameStats {
 public:
  // One frame boundary in graphics mode.
  void Frame() { ++frames_; }
  // The frame's picture was not shown: the frame came too late.
  void Late() { ++late_; }
  // A picture was put on the screen; presenting it took `ns` nanoseconds.
  void Presented(std::int64_t ns);
  // The same for a picture sent as `bytes` (a terminal's): the line then
  // counts the bytes too.
  void Presented(std::int64_t ns, std::uint64_t bytes);

  std::int64_t frames() const { return frames_; }
  std::int64_t presented() const { return static_cast<std::int64_t>(present_ns_.size()); }
  std::int64_t late() const { return late_; }
  std::uint64_t bytes() const { return bytes_; }
  // The `p`-th percentile (0..100) of the present times, in milliseconds; 0
  // when nothing was presented.
  double PresentMs(int p) const;

  // "moonform stats: frames=F presented=P late=L present_ms_p50=A
  // present_ms_p99=B", the times with three decimals, and " bytes=N" where
  // pictures were counted with their bytes; without a line end.
  std::string Line() const;

 private:
  std::int64_t frames_ = 0;
  std::int64_t late_ = 0;
  std::uint64_t bytes_ = 0;
  bool counts_bytes_ = false;
  std::vector<std::int64_t> present_ns_;
};

}  // namespace moonform::frame_stats
