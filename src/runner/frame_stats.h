#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace moonform::frontends {

// What `--stats` reports at the end of a run: frame boundaries passed,
// pictures presented, pictures that were due but skipped because the one
// before was still going out (late), the time a picture took to present (its
// median and 99th percentile) and the bytes written for pictures.
//
// A front-end counts as it goes and prints `Line()` on standard error at exit.
class FrameStats {
 public:
  void CountFrame() { ++frames_; }
  void CountLate() { ++late_; }
  // A picture that took `ns` from the start of its making until it was out,
  // and `bytes` to send (0 where nothing is sent as bytes).
  void CountPresented(std::int64_t ns, std::uint64_t bytes);

  std::uint64_t frames() const { return frames_; }
  std::uint64_t presented() const { return present_ns_.size(); }
  std::uint64_t late() const { return late_; }
  std::uint64_t bytes() const { return bytes_; }
  // The q-th quantile (0..1) of the present times, in milliseconds; 0 when
  // nothing was presented.
  double PresentMs(double q) const;

  // "moonform stats: frames=F presented=P late=L present_ms_p50=A
  // present_ms_p99=B bytes=N", with a line end.
  std::string Line() const;

 private:
  std::uint64_t frames_ = 0;
  std::uint64_t late_ = 0;
  std::uint64_t bytes_ = 0;
  std::vector<std::int64_t> present_ns_;
};

}  // namespace moonform::frontends
