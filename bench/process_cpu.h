// SPDX-License-Identifier: GPL-2.0-or-later
// The processor time another process has used so far, all its threads
// counted, to the nanosecond (its CPU-time clock), for the benchmarks that
// measure a program from outside.
#pragma once

#include <sys/types.h>
#include <time.h>

namespace moonform::bench {

// Seconds of CPU time `pid` has used; -1 once it is gone.
inline double CpuSeconds(pid_t pid) {
  clockid_t clock{};
  timespec t{};
  if (::clock_getcpuclockid(pid, &clock) != 0 || ::clock_gettime(clock, &t) != 0) return -1;
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

}  // namespace moonform::bench
