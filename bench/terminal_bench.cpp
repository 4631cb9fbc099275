// SPDX-License-Identifier: GPL-2.0-or-later
// The terminal's picture: bytes written and CPU time per presented picture in
// the menu, for each renderer, at 80 x 24, 160 x 50 and 320 x 100 cells. The frames are
// the show's own: a run with seed 7, every second frame of its menu loop, as
// the terminal display presents them. Each picture is rendered and its changed
// cells encoded into memory. Beside each picture, in turn, its floor: the
// frame's pixels read once through the palette and as many bytes written.
#include <benchmark/benchmark.h>
#include <time.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "flow/show.h"
#include "platform/clock.h"
#include "side_by_side.h"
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

// The least any picture of `bytes` bytes made from the index buffer costs:
// each of the frame's pixels read once through the palette, and the bytes
// written once, into `out`.
void FloorPicture(const platform::FrameBuffer& f, const std::array<terminal::Rgb24, 256>& colours,
                  std::size_t bytes, std::string& out) {
  terminal::Rgb24 sum = 0;
  for (std::size_t i = 0; i < platform::kVisibleBytes; ++i) sum ^= colours[f[i]];
  out.assign(bytes, static_cast<char>(sum | 0x40));
  benchmark::DoNotOptimize(out.data());
}

std::array<terminal::Rgb24, 256> Colours(const platform::Palette& palette) {
  std::array<terminal::Rgb24, 256> colours{};
  for (std::size_t i = 0; i < colours.size(); ++i) colours[i] = terminal::PaletteColour(palette[i]);
  return colours;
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
  const auto colours = Colours(rec.palette);
  std::string floor_out;
  moonform::bench::SideBySide s;
  for (auto _ : state) {
    const double us = moonform::bench::CpuUs([&] {
      renderer->Render(rec.frames[i], rec.palette, rec.texts, next);
      terminal::QuantizeGrid(next, depth);
      out.clear();
      cells += static_cast<std::uint64_t>(terminal::EncodeChanges(shown, next, out, options));
      shown = next;
      benchmark::DoNotOptimize(out.data());
    });
    s.Add(us, moonform::bench::CpuUs(
                  [&] { FloorPicture(rec.frames[i], colours, out.size(), floor_out); }));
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
  moonform::bench::Report(state, s, 0, "CPU us a pic");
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
  std::string out, floor_out;
  std::size_t i = 0;
  std::uint64_t bytes = 0, pictures = 0;
  const auto colours = Colours(rec.palette);
  moonform::bench::SideBySide s;
  for (auto _ : state) {
    const double us = moonform::bench::CpuUs([&] {
      out.clear();
      encoder->Encode(rec.frames[i], rec.palette, place, out);
      benchmark::DoNotOptimize(out.data());
    });
    s.Add(us, moonform::bench::CpuUs(
                  [&] { FloorPicture(rec.frames[i], colours, out.size(), floor_out); }));
    bytes += out.size();
    ++pictures;
    i = (i + 1) % rec.frames.size();
  }
  state.counters["bytes_per_picture"] = static_cast<double>(bytes) / static_cast<double>(pictures);
  state.counters["width_px"] = place.width_px;
  moonform::bench::Report(state, s, 0, "CPU us a pic");
}

void BM_Kitty(benchmark::State& state) {
  PresentPixels(state, terminal::MakeKittyEncoder());
}
// Sixel beside its goals (at 80 x 24: 30 KB and 3 ms of CPU a picture; at
// 160 x 50: 50 KB and 6 ms).
void BM_Sixel(benchmark::State& state) {
  PresentPixels(state, terminal::MakeSixelEncoder());
  const int cols = static_cast<int>(state.range(0));
  state.counters["goal_bytes"] = cols <= 80 ? 30'000 : cols <= 160 ? 50'000 : 0;
  state.counters["goal_cpu_ms"] = cols <= 80 ? 3 : cols <= 160 ? 6 : 0;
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
