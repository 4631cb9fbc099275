// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>

namespace moonform::platform {

// The show's one pseudo-random generator: a 32-bit linear congruential
// generator (multiplier 134775813, increment 1), with a draw below n taken from
// the high half of seed x n. Plain integer arithmetic, so a seed gives the same
// numbers with every compiler and standard library.
class Random {
 public:
  explicit Random(std::uint32_t seed = 0) : state_(seed) {}

  void Seed(std::uint32_t seed) { state_ = seed; }
  std::uint32_t state() const { return state_; }

  // A uniform integer in 0..n-1; 0 when n is 0.
  std::uint32_t Below(std::uint32_t n) {
    state_ = state_ * 134775813u + 1u;
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(state_) * n) >> 32);
  }

 private:
  std::uint32_t state_;
};

}  // namespace moonform::platform
