// SPDX-License-Identifier: GPL-2.0-or-later
// The CPU presentation path: one frame through the palette, prescaled and
// stretched to a window's size, beside its floor, one memset of the same
// output bytes, taken in turn in the same loop. Both write into a buffer of
// the window's size in memory.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "platform/display.h"
#include "scaler/cpu_scaler.h"
#include "scaler/scale_layout.h"
#include "side_by_side.h"

namespace {

using moonform::scaler::Argb;

void BM_CpuPresent(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  std::vector<std::uint8_t> frame(moonform::platform::kVisibleBytes);
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(i * 7);
  const auto colours = moonform::scaler::ArgbPalette(moonform::platform::DefaultVgaPalette());
  moonform::scaler::CpuScaler scaler;
  scaler.Configure(moonform::scaler::ComputeScaleLayout(width, height, 4, 3, 320, 200), width,
                   height);
  std::vector<Argb> out(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  std::vector<Argb> floor(out.size());
  moonform::bench::SideBySide s;
  int value = 0;
  for (auto _ : state) {
    frame[0]++;
    const double us = moonform::bench::WallUs([&] {
      scaler.Present(frame.data(), colours, out.data(), static_cast<std::size_t>(width) * 4);
      benchmark::DoNotOptimize(out.data());
      benchmark::ClobberMemory();
    });
    // The floor: the same bytes written once.
    const double floor_us = moonform::bench::WallUs([&] {
      std::memset(floor.data(), ++value & 0xFF, floor.size() * sizeof(Argb));
      benchmark::DoNotOptimize(floor.data());
      benchmark::ClobberMemory();
    });
    s.Add(us, floor_us);
  }
  // No goal of its own: the window's is beside its SDL peer
  // (window_bench.cpp), of which this is the larger part.
  moonform::bench::Report(state, s, 0, "us a frame");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * width * height * 4);
}

BENCHMARK(BM_CpuPresent)
    ->Args({1152, 864})
    ->Args({1280, 960})
    ->Args({1920, 1440})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
