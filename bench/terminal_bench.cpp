// SPDX-License-Identifier: GPL-2.0-or-later
// The terminal's picture: bytes written and CPU time per presented picture in
// the menu, for each renderer, at 80 x 24, 160 x 50 and 320 x 100 cells. The frames are
// the show's own: a run with seed 7, every second frame of its menu loop, as
// the terminal display presents them. Each picture is rendered and its changed
// cells encoded into memory.
#include <benchmark/benchmark.h>
#include <time.h>

#include <memory>
#include <string>
#include <vector>

#include "flow/show.h"
#include "platform/clock.h"
#include "support/fakes.h"
#include "terminal/cell_grid.h"
#include "terminal/picture.h"
#include "terminal/pixel_picture.h"

namespace {

using namespace moonform;
using namespace moonform::terminal;

class RecordingDisplay : public platform::Display {
 public:
  std::vector<platform::FrameBuffer> frames;

 private:
  void FrameStep() override {
    if (++count_ % 2 == 0) frames.push_back(frame());
  }

  long count_ = 0;
};

using NoKeys = testing::ScriptedKeyboard;
using NoConsole = testing::NullConsole;
using NoFiles = testing::MemoryFileSystem;

struct Recording {
  std::vector<platform::FrameBuffer> frames;
  platform::Palette palette;
  // The menu's words, as the show's channel tells them (the same all along).
  std::vector<platform::ShownText> texts;
};

// 240 presented pictures: about seven seconds of the menu.
const Recording& MenuFrames() {
  static const Recording recording = [] {
    RecordingDisplay display;
    NoKeys keys;
    NoConsole console;
    NoFiles files;
    platform::VirtualClock clock;
    Show show(Platform{display, keys, console, clock, files}, ShowOptions{7, BuiltinForm()});
    show.StartUp();
    while (display.frames.size() < 240) show.MenuPass();
    return Recording{display.frames, display.palette(), display.channel().texts()};
  }();
  return recording;
}

// Luminance of a colour, 0..255.
int Luma(terminal::Rgb24 c) {
  return (2 * ((c >> 16) & 0xFF) + 5 * ((c >> 8) & 0xFF) + (c & 0xFF)) / 8;
}

// The share of the stars (pixels of colours 20..31, the brighter part of the
// ramp) of which at least half the brightness shows in their cell or in the
// cell beside it (renderers round the cell borders differently).
double StarsKept(const platform::FrameBuffer& f, const platform::Palette& palette,
                 const terminal::PictureRect& r, const terminal::CellGrid& g) {
  int stars = 0, kept = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const std::uint8_t c = f[static_cast<std::size_t>(y * 320 + x)];
      if (c < 20 || c > 31) continue;
      ++stars;
      const int cx = x * r.cols / 320, cy = y * r.rows / 200;
      int shown = 0;
      for (int dx = -1; dx <= 1; ++dx) {
        if (cx + dx < 0 || cx + dx >= r.cols) continue;
        const Cell& cell = g.at(cx + dx, cy);
        shown = std::max(shown, Luma(cell.bg));
        if (cell.ch != U' ') shown = std::max(shown, Luma(cell.fg));
      }
      kept += 2 * shown >= Luma(terminal::PaletteColour(palette[c]));
    }
  }
  return stars ? static_cast<double>(kept) / stars : 1.0;
}

void Present(benchmark::State& state, std::unique_ptr<terminal::PictureRenderer> renderer) {
  const Recording& rec = MenuFrames();
  const int cols = static_cast<int>(state.range(0));
  const int rows = static_cast<int>(state.range(1));
  const terminal::PictureRect rect = terminal::FitPicture(cols, rows, 2.0);
  const auto depth = static_cast<terminal::ColourDepth>(state.range(2));
  const terminal::EncodeOptions options{rect.x, rect.y, depth};
  terminal::CellGrid next, shown;
  next.Resize(rect.cols, rect.rows);
  std::string out;
  // The first picture writes every cell; the figures are for the ones after.
  renderer->Render(rec.frames[0], rec.palette, rec.texts, next);
  terminal::QuantizeGrid(next, depth);
  terminal::EncodeChanges(shown, next, out, options);
  shown = next;

  std::size_t i = 1;
  std::uint64_t bytes = 0, pictures = 0, cells = 0;
  double kept = 0;
  for (auto _ : state) {
    renderer->Render(rec.frames[i], rec.palette, rec.texts, next);
    terminal::QuantizeGrid(next, depth);
    out.clear();
    cells += static_cast<std::uint64_t>(terminal::EncodeChanges(shown, next, out, options));
    shown = next;
    benchmark::DoNotOptimize(out.data());
    bytes += out.size();
    ++pictures;
    state.PauseTiming();
    if (pictures <= rec.frames.size()) kept += StarsKept(rec.frames[i], rec.palette, rect, next);
    state.ResumeTiming();
    i = i + 1 < rec.frames.size() ? i + 1 : 1;
  }
  state.counters["bytes_per_picture"] = static_cast<double>(bytes) / static_cast<double>(pictures);
  state.counters["cells_per_picture"] = static_cast<double>(cells) / static_cast<double>(pictures);
  state.counters["stars_kept"] =
      kept / static_cast<double>(std::min<std::uint64_t>(pictures, rec.frames.size()));
  state.counters["KiB_per_s_at_35"] =
      static_cast<double>(bytes) / static_cast<double>(pictures) * 35 / 1024;
}

void BM_Quadrants(benchmark::State& state) {
  Present(state, std::make_unique<terminal::SymbolRenderer>(terminal::Symbols::kQuadrants));
}
void BM_HalfBlocks(benchmark::State& state) {
  Present(state, std::make_unique<terminal::SymbolRenderer>(terminal::Symbols::kHalfBlocks));
}
void BM_Ascii(benchmark::State& state) {
  Present(state, std::make_unique<terminal::SymbolRenderer>(terminal::Symbols::kAscii));
}

// The pixel protocols: every picture sent whole, at 8 x 16 pixels a cell.
void PresentPixels(benchmark::State& state, std::unique_ptr<terminal::PixelEncoder> encoder) {
  const Recording& rec = MenuFrames();
  const terminal::PictureRect rect = terminal::FitPicture(
      static_cast<int>(state.range(0)), static_cast<int>(state.range(1)) - 1, 2.0);
  const terminal::PixelPlace place{rect.x,    rect.y,        rect.cols,
                                   rect.rows, rect.cols * 8, rect.rows * 16};
  std::string out;
  std::size_t i = 0;
  std::uint64_t bytes = 0, pictures = 0;
  for (auto _ : state) {
    out.clear();
    encoder->Encode(rec.frames[i], rec.palette, place, out);
    benchmark::DoNotOptimize(out.data());
    bytes += out.size();
    ++pictures;
    i = (i + 1) % rec.frames.size();
  }
  state.counters["bytes_per_picture"] = static_cast<double>(bytes) / static_cast<double>(pictures);
  state.counters["width_px"] = place.width_px;
}

void BM_Kitty(benchmark::State& state) {
  PresentPixels(state, terminal::MakeKittyEncoder());
}
// The least any picture from the index buffer costs: each of its pixels
// looked up once (the nearest screen pixel), in CPU milliseconds a picture,
// measured over the same frames in the same run.
double ScaleFloorMs(const Recording& rec, int w, int h) {
  std::vector<std::uint8_t> scaled(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  std::vector<int> column(static_cast<std::size_t>(w));
  for (int x = 0; x < w; ++x) column[static_cast<std::size_t>(x)] = (2 * x + 1) * 320 / (2 * w);
  timespec t0{}, t1{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t0);
  constexpr int kRounds = 4;
  for (int round = 0; round < kRounds; ++round) {
    for (const platform::FrameBuffer& f : rec.frames) {
      std::uint8_t* o = scaled.data();
      for (int y = 0; y < h; ++y) {
        const std::uint8_t* row = f.data() + (2 * y + 1) * 200 / (2 * h) * 320;
        for (int x = 0; x < w; ++x) *o++ = row[column[static_cast<std::size_t>(x)]];
      }
      benchmark::DoNotOptimize(scaled.data());
    }
  }
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t1);
  const double ns = static_cast<double>(t1.tv_sec - t0.tv_sec) * 1e9 +
                    static_cast<double>(t1.tv_nsec - t0.tv_nsec);
  return ns / 1e6 / (kRounds * static_cast<double>(rec.frames.size()));
}

// Sixel beside its goals (at 80 x 24: 30 KB and 3 ms of CPU a picture; at
// 160 x 50: 50 KB and 6 ms) and beside the floor of a pass over its pixels.
void BM_Sixel(benchmark::State& state) {
  PresentPixels(state, terminal::MakeSixelEncoder());
  const int cols = static_cast<int>(state.range(0));
  const terminal::PictureRect rect =
      terminal::FitPicture(cols, static_cast<int>(state.range(1)) - 1, 2.0);
  state.counters["goal_bytes"] = cols <= 80 ? 30'000 : cols <= 160 ? 50'000 : 0;
  state.counters["goal_cpu_ms"] = cols <= 80 ? 3 : cols <= 160 ? 6 : 0;
  state.counters["floor_cpu_ms"] = ScaleFloorMs(MenuFrames(), rect.cols * 8, rect.rows * 16);
}

// Columns, rows, colour depth (0 truecolour, 1 256 colours, 2 16 colours).
void Sizes(benchmark::internal::Benchmark* b) {
  for (auto [c, r] : {std::pair{80, 24}, {160, 50}, {320, 100}}) b->Args({c, r, 0});
  b->Args({160, 50, 1})->Args({160, 50, 2});
}

BENCHMARK(BM_Quadrants)->Apply(Sizes)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HalfBlocks)->Apply(Sizes)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Ascii)->Apply(Sizes)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Kitty)
    ->Args({80, 24})
    ->Args({160, 50})
    ->Args({320, 100})
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Sixel)
    ->Args({80, 24})
    ->Args({160, 50})
    ->Args({320, 100})
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
