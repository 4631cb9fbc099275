// The cost of the starfield: one StarFrame of 5000 stars, against a bare pass
// that only loads and stores each star and its two pixels (the floor any
// implementation pays), and a complete headless run down to Leave.
#include <benchmark/benchmark.h>

#include <string>

#include "effects/starfield.h"
#include "flow/show.h"
#include "gfx/vga.h"
#include "headless/headless_frontend.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/text_console.h"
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
  Vga vga{display, console};
  platform::Random random{1};
  Starfield stars{vga, random};
};

void BM_StarFrame(benchmark::State& state) {
  Field f;
  for (auto _ : state) {
    f.stars.StarFrame();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * Starfield::kStarCount);
}
BENCHMARK(BM_StarFrame);

// Loads each star, reads and writes the pixel it last stood on, writes the
// pixel it moves to and stores the star back: no arithmetic beyond addressing.
void BM_BareStarPass(benchmark::State& state) {
  Field f;
  for (auto _ : state) {
    for (Star& s : f.stars.Stars) {
      Star v = s;
      if (f.vga.GetPixel(v.ScreenX, v.ScreenY) <= 31) f.vga.PutPixel(v.ScreenX, v.ScreenY, 0);
      v.Z = static_cast<std::int16_t>(v.Z - 1);
      f.vga.PutPixel(v.ScreenX, v.ScreenY, 31);
      s = v;
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * Starfield::kStarCount);
}
BENCHMARK(BM_BareStarPass);

// A whole show on the virtual clock: start-up, a few menu moves, Leave, the
// exit animation and the fade.
void BM_HeadlessLeaveRun(benchmark::State& state) {
  std::string error;
  const auto script = frontends::ParseKeyScript(
      "wait 70\nkey Down\nkey Down\nkey Down\nkey Down\nkey Enter\n", &error);
  long frames = 0;
  for (auto _ : state) {
    platform::VirtualClock clock;
    frontends::HeadlessDisplay display(clock, "");
    frontends::HeadlessKeyboard keyboard(*script, display, [](const std::string&) {});
    BenchConsole console;
    BenchFiles files;
    Show show(Platform{display, keyboard, console, clock, files}, ShowOptions{1});
    benchmark::DoNotOptimize(show.Run());
    frames = display.frames();
  }
  state.counters["frames"] = static_cast<double>(frames);
}
BENCHMARK(BM_HeadlessLeaveRun)->Unit(benchmark::kMillisecond);

}  // namespace
