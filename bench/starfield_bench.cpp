// SPDX-License-Identifier: GPL-2.0-or-later
// The cost of the starfield: one StarFrame of 5000 stars, beside a bare pass
// that only loads and stores each star and its two pixels (the floor any
// implementation pays), and a complete headless run down to Leave.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "effects/starfield.h"
#include "flow/show.h"
#include "gfx/vga.h"
#include "headless/headless_frontend.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/text_console.h"
#include "side_by_side.h"
#include "support/fakes.h"

namespace {

using namespace moonform;

using BenchDisplay = testing::TestDisplay;
using BenchConsole = testing::NullConsole;
using BenchFiles = testing::MemoryFileSystem;

struct Field {
  Field() {
    for (int n = 1; n <= Starfield::kStarCount; ++n) stars.SpawnStar(n);
    // Into the part of the script that turns, so the frames pay for turning.
    for (int i = 0; i < 200; ++i) stars.StarFrame();
  }
  BenchDisplay display;
  BenchConsole console;
  Vga vga{display};
  platform::Random random{1};
  Starfield stars{vga, random};
};

// One StarFrame beside its floor, a bare pass that loads and stores each star
// and its two pixels -- the one it is erased from and the one it is drawn at,
// taken from a real frame -- with no arithmetic beyond addressing, timed in
// turn.
void BM_StarFrame(benchmark::State& state) {
  Field f;
  Field bare;
  struct Pixels {
    int erase = -1;  // frame-buffer offsets; -1 when off the screen
    int draw = -1;
  };
  std::vector<Pixels> pixels(Starfield::kStarCount);
  auto offset = [](const Star& s) {
    const bool on = s.ScreenX >= 0 && s.ScreenX < 320 && s.ScreenY >= 0 && s.ScreenY < 200;
    return on ? 320 * s.ScreenY + s.ScreenX : -1;
  };
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i].erase = offset(bare.stars.Stars[i]);
  bare.stars.StarFrame();
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i].draw = offset(bare.stars.Stars[i]);
  std::uint8_t* frame = bare.display.frame().data();

  moonform::bench::SideBySide s;
  for (auto _ : state) {
    const double us = moonform::bench::WallUs([&] {
      f.stars.StarFrame();
      benchmark::ClobberMemory();
    });
    const double floor_us = moonform::bench::WallUs([&] {
      for (std::size_t i = 0; i < pixels.size(); ++i) {
        Star v = bare.stars.Stars[i];
        const Pixels p = pixels[i];
        if (p.erase >= 0 && frame[p.erase] <= 31) frame[p.erase] = 0;
        v.Z = static_cast<std::int16_t>(v.Z ^ 1);
        if (p.draw >= 0 && frame[p.draw] <= 31) frame[p.draw] = 31;
        bare.stars.Stars[i] = v;
      }
      benchmark::ClobberMemory();
    });
    s.Add(us, floor_us);
  }
  moonform::bench::Report(state, s, 0, "us a frame");
  state.SetItemsProcessed(state.iterations() * Starfield::kStarCount);
}
BENCHMARK(BM_StarFrame);

// A whole show on the virtual clock: start-up, a few menu moves, Leave, the
// exit animation and the fade.
void BM_HeadlessLeaveRun(benchmark::State& state) {
  std::string error;
  const auto script = keyscript::ParseKeyScript(
      "wait 70\nkey Down\nkey Down\nkey Down\nkey Down\nkey Enter\n", &error);
  long frames = 0;
  for (auto _ : state) {
    platform::VirtualClock clock;
    headless::HeadlessDisplay display(clock, "");
    headless::HeadlessKeyboard keyboard(*script, display, [](const std::string&) {});
    BenchConsole console;
    BenchFiles files;
    Show show(Platform{display, keyboard, console, clock, files}, ShowOptions{1, BuiltinForm()});
    benchmark::DoNotOptimize(show.Run());
    frames = display.frames();
  }
  state.counters["frames"] = static_cast<double>(frames);
}
BENCHMARK(BM_HeadlessLeaveRun)->Unit(benchmark::kMillisecond);

}  // namespace
