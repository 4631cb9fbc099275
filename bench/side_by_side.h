// SPDX-License-Identifier: GPL-2.0-or-later
// A figure and its floor measured side by side: each round of a benchmark's
// loop takes one sample of each, in turn, so that whatever else the machine
// does falls on both alike. The counters it leaves are what the table at the
// end of the run (bench_main.cpp) prints: the figure and the floor (medians,
// with their least and greatest), their ratio (the median of the rounds'
// ratios) and its goal.
#pragma once

#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace moonform::bench {

// The samples of a figure and of its floor, one pair a round.
struct SideBySide {
  std::vector<double> figure;
  std::vector<double> floor;

  void Add(double figure_sample, double floor_sample) {
    figure.push_back(figure_sample);
    floor.push_back(floor_sample);
  }
};

inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Sets the counters of a figure beside its floor: `unit` names what both
// count (shown in the table), `goal` is the greatest ratio that meets it.
inline void Report(benchmark::State& state, const SideBySide& s, double goal,
                   const std::string& unit) {
  std::vector<double> ratios;
  for (std::size_t i = 0; i < s.figure.size() && i < s.floor.size(); ++i) {
    if (s.floor[i] > 0) ratios.push_back(s.figure[i] / s.floor[i]);
  }
  const auto [fmin, fmax] = std::minmax_element(s.figure.begin(), s.figure.end());
  const auto [lmin, lmax] = std::minmax_element(s.floor.begin(), s.floor.end());
  if (fmin == s.figure.end() || lmin == s.floor.end()) return;
  state.counters["figure"] = Median(s.figure);
  state.counters["figure_min"] = *fmin;
  state.counters["figure_max"] = *fmax;
  state.counters["floor"] = Median(s.floor);
  state.counters["floor_min"] = *lmin;
  state.counters["floor_max"] = *lmax;
  state.counters["x_floor"] = Median(ratios);
  state.counters["goal_x_floor"] = goal;
  state.SetLabel(unit);
}

// Wall time of a call, in microseconds.
template <class F>
double WallUs(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
      .count();
}

// CPU time of this process (all its threads) spent in a call, in
// microseconds.
template <class F>
double CpuUs(F&& f) {
  timespec t0{}, t1{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t0);
  f();
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t1);
  return static_cast<double>(t1.tv_sec - t0.tv_sec) * 1e6 +
         static_cast<double>(t1.tv_nsec - t0.tv_nsec) / 1e3;
}

// CPU time of the calling thread spent in a call, in microseconds.
template <class F>
double ThreadCpuUs(F&& f) {
  timespec t0{}, t1{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t0);
  f();
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t1);
  return static_cast<double>(t1.tv_sec - t0.tv_sec) * 1e6 +
         static_cast<double>(t1.tv_nsec - t0.tv_nsec) / 1e3;
}

}  // namespace moonform::bench
