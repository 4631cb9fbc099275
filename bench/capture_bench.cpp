// SPDX-License-Identifier: GPL-2.0-or-later
// The cost of recording: a whole Distro run (intro, menu, questionnaire,
// fade, closing screen) recorded headless into .avi and .mp4, beside the same
// run unrecorded (the floor), in turn in one loop. Reported: frames encoded a second, that rate
// as a multiple of the show's real time (70.086 frames a second; goals 10x
// for .avi, 2x for .mp4), and the video's bytes per second of show.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "capture/screen_recorder.h"
#include "ffmpeg_peer.h"
#include "flow/show.h"
#include "headless/picture_files.h"
#include "platform/clock.h"
#include "platform/text_screen.h"
#include "png/png_writer.h"
#include "side_by_side.h"
#include "support/fakes.h"
#include "support/run_program.h"

namespace {

using namespace moonform;

// Down 3 times, Enter, then "x" and Enter for each of the Distro's questions.
std::vector<std::uint8_t> DistroKeys() {
  std::vector<std::uint8_t> keys;
  for (int i = 0; i < 3; ++i) {
    keys.push_back(0);
    keys.push_back(80);
  }
  keys.push_back(13);
  for (int i = 0; i < 9; ++i) {
    keys.push_back('x');
    keys.push_back(13);
  }
  return keys;
}

// One Distro run, recorded into `video` unless it is empty, its graphics
// frames written into `frames_dir` as `--frames` writes them unless that is
// empty; the frames recorded (graphics and text).
std::int64_t DistroRun(const std::string& video, const std::string& frames_dir = "") {
  testing::TestDisplay display;
  testing::ScriptedKeyboard keyboard(DistroKeys());
  platform::VirtualClock clock;
  platform::TextScreen console(clock);
  testing::MemoryFileSystem files;
  std::optional<capture::ScreenRecorder> recorder;
  std::optional<capture::TextFrameCounter> text_frames;
  if (!video.empty()) {
    recorder.emplace(video, capture::Encoding::kOnTheShowsThread);
    text_frames.emplace(console, *recorder);
    display.on_frame = [&](testing::TestDisplay& d) {
      recorder->AddGraphicsFrame(d.frame(), d.palette());
    };
  }
  if (!frames_dir.empty()) {
    display.on_frame = [&](testing::TestDisplay& d) {
      std::string error;
      headless::WriteFramePng(frames_dir, d.frames, d.frame(), d.palette(), &error);
    };
  }
  Show show(Platform{display, keyboard, console, clock, files}, ShowOptions{7, BuiltinForm()});
  show.Run();
  if (!recorder) return display.frames;
  text_frames->Finish();
  const std::int64_t frames = recorder->frames();
  recorder->Finish();
  return frames;
}

// A recorded Distro run beside the same run unrecorded (the floor), in turn.
void Record(benchmark::State& state, const char* extension) {
  const moonform::testing::TempDir temp("bench");
  const std::string video = temp / (std::string("run") + extension);
  std::int64_t frames = 0;
  double recorded_ms = 0;
  bench::SideBySide s;
  for (auto _ : state) {
    std::int64_t run_frames = 0;
    const double ms = bench::WallUs([&] { run_frames = DistroRun(video); }) / 1e3;
    const double floor_ms = bench::WallUs([] { DistroRun(""); }) / 1e3;
    frames += run_frames;
    recorded_ms += ms;
    s.Add(ms, floor_ms);
  }
  const double per_run = static_cast<double>(frames) / static_cast<double>(state.iterations());
  state.counters["frames_per_run"] = per_run;
  const double fps = static_cast<double>(frames) / (recorded_ms / 1e3);
  state.counters["fps"] = fps;
  state.counters["x_real_time"] = fps / moonform::platform::kFrameRateHz;
  std::error_code ec;
  const double bytes = static_cast<double>(std::filesystem::file_size(video, ec));
  state.counters["video_bytes_per_s"] = bytes / (per_run / moonform::platform::kFrameRateHz);
  bench::Report(state, s, 0, "ms a run");
}

// The unrecorded run alone, the floor of the two below.
void BM_DistroRunUnrecorded(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(DistroRun(""));
}
BENCHMARK(BM_DistroRunUnrecorded)->Unit(benchmark::kMillisecond);

void BM_DistroRunRecordedAvi(benchmark::State& state) {
  Record(state, ".avi");
}
BENCHMARK(BM_DistroRunRecordedAvi)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_DistroRunRecordedMp4(benchmark::State& state) {
  Record(state, ".mp4");
}
BENCHMARK(BM_DistroRunRecordedMp4)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// A headless Distro run with `--frames`: every graphics frame a PNG file in
// a directory, beside the same run without (the floor), in turn. Goal: at
// most 0.6 ms a frame in all.
void BM_DistroRunFrames(benchmark::State& state) {
  const moonform::testing::TempDir temp("bench-frames");
  const std::filesystem::path& dir = temp.path();
  std::int64_t frames = 0;
  double spent_ms = 0, cpu_ms = 0;
  bench::SideBySide s;
  for (auto _ : state) {
    double ms = 0;
    cpu_ms += bench::CpuUs([&] {
                ms = bench::WallUs([&] { frames += DistroRun("", dir.string()); }) / 1e3;
              }) /
              1e3;
    spent_ms += ms;
    s.Add(ms, bench::WallUs([] { DistroRun(""); }) / 1e3);
  }
  state.counters["ms_per_frame"] = spent_ms / static_cast<double>(frames);
  state.counters["cpu_ms_per_frame"] = cpu_ms / static_cast<double>(frames);
  state.counters["goal_ms_per_frame"] = 0.6;
  std::uintmax_t bytes = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) bytes += e.file_size();
  state.counters["bytes_per_frame"] =
      static_cast<double>(bytes) /
      (static_cast<double>(frames) / static_cast<double>(state.iterations()));
  bench::Report(state, s, 0, "ms a run");
}
BENCHMARK(BM_DistroRunFrames)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// The menu as the window shows it: frames 30 to 170 of a run that waits
// there (stars moving everywhere, the logo and the menu).
struct MenuFrames {
  MenuFrames() {
    testing::TestDisplay display;
    testing::ScriptedKeyboard keyboard;
    platform::VirtualClock clock;
    testing::NullConsole console;
    testing::MemoryFileSystem files;
    struct Enough {};
    display.on_frame = [&](testing::TestDisplay& d) {
      if (d.frames >= 30) {
        frames.emplace_back(d.frame().begin(), d.frame().begin() + platform::kVisibleBytes);
        palettes.push_back(d.palette());
      }
      if (d.frames == 170) throw Enough{};
    };
    Show show(Platform{display, keyboard, console, clock, files}, ShowOptions{7, BuiltinForm()});
    try {
      show.Run();
    } catch (const Enough&) {
    }
  }
  std::vector<std::vector<std::uint8_t>> frames;
  std::vector<platform::Palette> palettes;
};

// One menu frame encoded, as the window's encoder thread does 70 times a
// second while it records, beside FFmpeg's own encoder for the same format
// at the same settings (ffmpeg_peer.h) fed the same frames: in turn, blocks
// of 35 frames of each, the CPU time of all the process's threads (x264 runs
// several) a frame. Reported too: our share of a core at 70.086 frames a
// second (goal for .avi: 25 %), and both one's bytes a frame. Goal: within
// 1.5x FFmpeg's encoder.
void EncodeMenuFrames(benchmark::State& state, capture::VideoKind kind, const char* extension) {
  static const MenuFrames menu;
  const moonform::testing::TempDir temp("bench-menu");
  const std::string video = temp / (std::string("menu") + extension);
  std::string error;
  const int fd = ::open(video.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  auto file = capture::VideoFile::Create(fd, kind, &error);
  if (fd >= 0) ::close(fd);
  if (!file) {
    state.SkipWithError(error.c_str());
    return;
  }
  bench::PeerEncoder peer(kind);
  if (!peer.ok()) {
    state.SkipWithError(peer.error().c_str());
    return;
  }
  constexpr int kBlock = 35;
  bench::SideBySide s;
  std::size_t ours_next = 0, peer_next = 0;
  double ours_total_us = 0;
  for (auto _ : state) {
    const double ours_us = bench::CpuUs([&] {
      for (int i = 0; i < kBlock; ++i, ++ours_next) {
        const std::size_t n = ours_next % menu.frames.size();
        file->Add(capture::ScreenPicture{320, 200, menu.frames[n], &menu.palettes[n]}, &error);
      }
    });
    double prepare_us = 0;
    const double peer_us = bench::CpuUs([&] {
      for (int i = 0; i < kBlock; ++i, ++peer_next) {
        const std::size_t n = peer_next % menu.frames.size();
        prepare_us +=
            bench::ThreadCpuUs([&] { peer.Prepare(menu.frames[n].data(), menu.palettes[n]); });
        peer.Encode();
      }
    });
    ours_total_us += ours_us;
    s.Add(ours_us / kBlock, (peer_us - prepare_us) / kBlock);
  }
  file->Close(&error);
  const double frames = static_cast<double>(state.iterations()) * kBlock;
  state.counters["core_percent_at_70Hz"] =
      100.0 * moonform::platform::kFrameRateHz * ours_total_us / 1e6 / frames;
  std::error_code ec;
  state.counters["bytes_per_frame"] =
      static_cast<double>(std::filesystem::file_size(video, ec)) / frames;
  state.counters["peer_bytes_per_frame"] = static_cast<double>(peer.bytes()) / frames;
  bench::Report(state, s, 1.5, "CPU us a frame");
}

void BM_MenuFrameAvi(benchmark::State& state) {
  EncodeMenuFrames(state, capture::VideoKind::kAvi, ".avi");
}
BENCHMARK(BM_MenuFrameAvi)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(24);

void BM_MenuFrameMp4(benchmark::State& state) {
  EncodeMenuFrames(state, capture::VideoKind::kMp4, ".mp4");
}
BENCHMARK(BM_MenuFrameMp4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(12);

// The floor of a PNG: the frame's rows, each behind its filter byte (none,
// as libpng filters a paletted picture), through zlib alone at the same
// level and strategy.
std::size_t DeflateRows(const platform::FrameBuffer& frame, const png::PngCompression& compression,
                        std::vector<std::uint8_t>* raw, std::vector<std::uint8_t>* out) {
  raw->clear();
  for (std::size_t y = 0; y < platform::kScreenHeight; ++y) {
    raw->push_back(0);
    const auto row = frame.begin() + static_cast<std::ptrdiff_t>(y * platform::kScreenWidth);
    raw->insert(raw->end(), row, row + platform::kScreenWidth);
  }
  z_stream z{};
  if (deflateInit2(&z, compression.level, Z_DEFLATED, 15, 8,
                   compression.runs_only ? Z_RLE : Z_DEFAULT_STRATEGY) != Z_OK) {
    return 0;
  }
  out->resize(deflateBound(&z, static_cast<uLong>(raw->size())));
  z.next_in = raw->data();
  z.avail_in = static_cast<uInt>(raw->size());
  z.next_out = out->data();
  z.avail_out = static_cast<uInt>(out->size());
  deflate(&z, Z_FINISH);
  const std::size_t bytes = z.total_out;
  deflateEnd(&z);
  return bytes;
}

// A menu frame as an indexed PNG at each zlib level, and at level 1 with
// runs only: the time and the bytes that choose `--frames`' compression,
// beside the same rows through zlib alone, in turn.
void BM_FramePng(benchmark::State& state) {
  static const MenuFrames menu;
  const png::PngCompression compression{static_cast<int>(state.range(0)), state.range(1) != 0};
  std::size_t i = 0, bytes = 0, floor_bytes = 0;
  platform::FrameBuffer frame{};
  std::vector<std::uint8_t> raw;
  std::vector<std::uint8_t> deflated;
  bench::SideBySide s;
  for (auto _ : state) {
    const std::size_t n = i++ % menu.frames.size();
    std::copy(menu.frames[n].begin(), menu.frames[n].end(), frame.begin());
    s.Add(bench::WallUs([&] {
            std::string reason;
            bytes += png::EncodeScreenPng(frame, menu.palettes[n], &reason, compression).size();
          }) / 1000,
          bench::WallUs([&] { floor_bytes += DeflateRows(frame, compression, &raw, &deflated); }) /
              1000);
  }
  bench::Report(state, s, 0, "ms a frame");
  state.counters["bytes_per_frame"] = static_cast<double>(bytes) / static_cast<double>(i);
  state.counters["floor_bytes_per_frame"] =
      static_cast<double>(floor_bytes) / static_cast<double>(i);
}
BENCHMARK(BM_FramePng)
    ->ArgNames({"level", "runs_only"})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({2, 0})
    ->Args({3, 0})
    ->Args({6, 0})
    ->Unit(benchmark::kMillisecond);

}  // namespace
