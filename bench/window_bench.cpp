// SPDX-License-Identifier: GPL-2.0-or-later
// The window's cost: presenting one frame (palette lookup, prescale, linear
// scale, present) on the path the window takes, and the whole program's
// processor use while the menu waits, in a real window under Xvfb.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "process_cpu.h"
#include "side_by_side.h"
#include "support/on_path.h"
#include "support/process.h"
#include "support/run_program.h"
#include "window/window_display.h"
#include "x11_map_watch.h"

namespace {

using moonform::window::WindowDisplay;
using moonform::window::WindowOptions;

// One frame presented at the window size given by the arguments, on SDL's
// dummy driver (software rendering into memory) unless SDL_VIDEODRIVER names
// another, on the path the window chooses there (the CPU's on the dummy
// driver) or the one MOONFORM_RENDERER names. Under x11 SDL 2.26 may fail to open a second window
// in the same process after a GL renderer was closed: measure one size per run there
// (--benchmark_filter=PresentFrame/1280). Beside it in each round, its floor:
// the window's bytes written once.
void BM_PresentFrame(benchmark::State& state) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  moonform::platform::VirtualClock clock;
  WindowOptions options;
  options.width = static_cast<int>(state.range(0));
  options.height = static_cast<int>(state.range(1));
  moonform::window::ParseRendererChoice(std::getenv("MOONFORM_RENDERER"), &options.renderer);
  std::string error;
  auto display = WindowDisplay::Open(options, clock, &error);
  if (!display) {
    state.SkipWithError(error.c_str());
    return;
  }
  display->SetMode13h();
  for (std::size_t i = 0; i < moonform::platform::kVisibleBytes; ++i) {
    display->frame()[i] = static_cast<std::uint8_t>(i * 7);
  }
  std::string path = "cpu";
  if (display->renderer()) {
    SDL_RendererInfo info;
    SDL_GetRendererInfo(display->renderer(), &info);
    path = std::string("gpu ") + info.name;
  }
  // The floor: the window's bytes written once, as the CPU scaler's floor
  // (scaler_bench.cpp).
  std::vector<std::uint32_t> floor(static_cast<std::size_t>(options.width) *
                                   static_cast<std::size_t>(options.height));
  moonform::bench::SideBySide s;
  int value = 0;
  for (auto _ : state) {
    display->frame()[0]++;
    const double us = moonform::bench::WallUs([&] { display->Present(); });
    const double floor_us = moonform::bench::WallUs([&] {
      std::memset(floor.data(), ++value & 0xFF, floor.size() * sizeof floor[0]);
      benchmark::DoNotOptimize(floor.data());
      benchmark::ClobberMemory();
    });
    s.Add(us, floor_us);
  }
  moonform::bench::Report(state, s, 0,
                          "us a frame, " + std::string(SDL_GetCurrentVideoDriver()) + "/" + path);
}
BENCHMARK(BM_PresentFrame)
    ->Args({1152, 864})
    ->Args({1280, 960})
    ->Args({1920, 1440})
    ->Unit(benchmark::kMicrosecond);

using moonform::testing::OnPath;

using moonform::testing::Child;
using moonform::testing::Xvfb;

// Stops a busy loop.
void Stop(pid_t pid) {
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
}

// Focuses the show's window on `server` once it stands and types `keys`
// into it, `delay_ms` apart.
void TypeKeys(const Xvfb& server, const std::filesystem::path& dir,
              const std::vector<std::string>& keys, int delay_ms) {
  const std::string window = moonform::testing::FindWindow(
      moonform::testing::kShowWindow, server.Env(), dir, std::chrono::seconds(10));
  if (window.empty()) return;
  std::vector<std::string> argv = {"xdotool", "windowfocus",           "--sync", window, "key",
                                   "--delay", std::to_string(delay_ms)};
  argv.insert(argv.end(), keys.begin(), keys.end());
  moonform::testing::RunCommand(argv, server.Env(), dir);
}

// Reads a whole file.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The number after "NAME=" in the stats line, or -1.
double StatsField(const std::string& stats, const std::string& name) {
  const std::size_t at = stats.find(" " + name + "=");
  if (at == std::string::npos) return -1;
  return std::stod(stats.substr(at + name.size() + 2));
}

// What one run of the program in its menu under Xvfb measured.
struct MenuRun {
  bool ok = false;
  std::string why;
  double cpu_percent = 0;
  double xvfb_cpu_percent = 0;
  double first_picture_ms = -1;
  double frames = -1;
  double presented_share = -1;
  double present_ms_p50 = -1;
  double present_ms_p99 = -1;
};

// The program in its menu for 10 s in a 1152 x 864 window (80 % of Xvfb's
// 1440 x 1080 screen), not recording or recording (`record`: 1 an `.avi`, 2
// an `.mp4`), then Down x 4, Enter and a key at the text screen: the share
// of one core the program uses in the menu (all its threads counted) beside
// Xvfb's own, the share of frames presented (--stats), and the time from
// start to the window's first picture (the window is mapped with its first
// picture). Xvfb has no GPU: the window takes its CPU path unless
// MOONFORM_RENDERER says otherwise.
MenuRun RunMenu(int record) {
  MenuRun run;
  Xvfb server("1440x1080x24", "/dev/null");
  if (server.display().empty()) {
    run.why = "Xvfb did not start";
    return run;
  }
  // A folder of the benchmark's own for its files and the X clients' output.
  const moonform::testing::TempDir temp("bench");
  const std::filesystem::path& dir = temp.path();
  const pid_t xvfb = server.pid();
  // Let go of the display before Xvfb stops, or Xlib ends the process.
  auto watch = std::make_unique<moonform::bench::MapWatch>(server.display());
  const std::string err = (dir / "show.err").string();
  const auto spawned = std::chrono::steady_clock::now();
  std::vector<std::string> command = {MOONFORM_BINARY, "--window", "--stats", "--seed", "1"};
  const std::string video = (dir / (record == 1 ? "show.avi" : "show.mp4")).string();
  if (record != 0) {
    command.push_back("--record");
    command.push_back(video);
  }
  Child show = Child::Start(command, server.Env(), "", "", err);
  const bool mapped = watch->WaitForMap(10000);
  const double first_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - spawned).count();
  watch.reset();
  const double before = moonform::bench::CpuSeconds(show.pid);
  const double xvfb_before = moonform::bench::CpuSeconds(xvfb);
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(10));
  const double after = moonform::bench::CpuSeconds(show.pid);
  const double xvfb_after = moonform::bench::CpuSeconds(xvfb);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Leave, and a key once the closing screen stands.
  TypeKeys(server, dir, {"Down", "Down", "Down", "Down", "Return"}, 60);
  std::this_thread::sleep_for(std::chrono::seconds(6));
  TypeKeys(server, dir, {"space"}, 60);
  show.Wait(std::chrono::seconds(10));
  show.Stop();
  const std::string stats = ReadAll(err);
  run.cpu_percent = 100.0 * (after - before) / seconds;
  run.xvfb_cpu_percent = 100.0 * (xvfb_after - xvfb_before) / seconds;
  run.first_picture_ms = mapped ? first_ms : -1;
  run.frames = StatsField(stats, "frames");
  const double presented = StatsField(stats, "presented");
  run.presented_share = run.frames > 0 ? presented / run.frames : -1;
  run.present_ms_p50 = StatsField(stats, "present_ms_p50");
  run.present_ms_p99 = StatsField(stats, "present_ms_p99");
  run.ok = stats.find("moonform stats:") != std::string::npos;
  if (!run.ok) run.why = "no stats line: " + stats;
  return run;
}

// The menu recording (`--record`: 1 an `.avi`, 2 an `.mp4`) beside the same
// menu not recording, in turn, one run of each a round: each one's share of
// a core, and the recording run's share of frames presented, time to its
// first picture and Xvfb's share beside it. The goals are not ratios (the
// `.avi` at most 8 points of a core over the run not recording, the `.mp4`
// at most 90 % of a core in all, every frame presented): `points_over` and
// the figure show them.
void BM_MenuCpuUnderXvfb(benchmark::State& state) {
  for (const char* tool : {"Xvfb", "xdotool"}) {
    if (!OnPath(tool)) {
      state.SkipWithError((std::string(tool) + " is not installed").c_str());
      return;
    }
  }
  moonform::bench::SideBySide s;
  MenuRun recording;
  for (auto _ : state) {
    const MenuRun plain = RunMenu(0);
    recording = RunMenu(static_cast<int>(state.range(0)));
    if (!plain.ok || !recording.ok) {
      state.SkipWithError((plain.ok ? recording : plain).why.c_str());
      return;
    }
    s.Add(recording.cpu_percent, plain.cpu_percent);
  }
  moonform::bench::Report(state, s, 0, "% of a core");
  state.counters["points_over"] =
      moonform::bench::Median(s.figure) - moonform::bench::Median(s.floor);
  state.counters["xvfb_cpu_percent"] = recording.xvfb_cpu_percent;
  state.counters["first_picture_ms"] = recording.first_picture_ms;
  state.counters["frames"] = recording.frames;
  state.counters["presented_share"] = recording.presented_share;
  state.counters["present_ms_p50"] = recording.present_ms_p50;
  state.counters["present_ms_p99"] = recording.present_ms_p99;
}
BENCHMARK(BM_MenuCpuUnderXvfb)
    ->ArgName("record")
    ->Arg(1)
    ->Arg(2)
    ->Iterations(2)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// The share of a core `command` uses over `seconds` from its window's first
// picture on `server`; -1 if no window came.
double CpuShareFromMap(const Xvfb& server, const std::vector<std::string>& command,
                       const std::filesystem::path& dir, double seconds) {
  auto watch = std::make_unique<moonform::bench::MapWatch>(server.display());
  Child child = Child::Start(command, server.Env(), "", "", (dir / "child.err").string());
  const bool mapped = watch->WaitForMap(10000);
  watch.reset();
  double share = -1;
  if (mapped) {
    // A second to settle, then the measure.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double before = moonform::bench::CpuSeconds(child.pid);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double after = moonform::bench::CpuSeconds(child.pid);
    const double spent =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (before >= 0 && after >= 0) share = 100.0 * (after - before) / spent;
  }
  child.Stop();
  return share;
}

// The show's menu in a 1152 x 864 window under Xvfb beside its peer, a
// plain SDL program presenting a picture of the same size through the same
// window surface at the same 70.086 Hz (window_peer.cpp): in turn, 5 s of
// each a round, each one's share of a core (all its threads counted).
// Goal: the window within 1.5x its peer.
void BM_MenuBesideSdlPeer(benchmark::State& state) {
  for (const char* tool : {"Xvfb"}) {
    if (!OnPath(tool)) {
      state.SkipWithError((std::string(tool) + " is not installed").c_str());
      return;
    }
  }
  Xvfb server("1440x1080x24", "/dev/null");
  if (server.display().empty()) {
    state.SkipWithError("Xvfb did not start");
    return;
  }
  const moonform::testing::TempDir temp("bench");
  moonform::bench::SideBySide s;
  for (auto _ : state) {
    const double show =
        CpuShareFromMap(server, {MOONFORM_BINARY, "--window", "--seed", "1"}, temp.path(), 5);
    const double peer =
        CpuShareFromMap(server, {MOONFORM_WINDOW_PEER, "1152", "864"}, temp.path(), 5);
    if (show < 0 || peer < 0) {
      state.SkipWithError("a window did not come");
      return;
    }
    s.Add(show, peer);
  }
  moonform::bench::Report(state, s, 1.5, "% of a core");
}
BENCHMARK(BM_MenuBesideSdlPeer)->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime();

// A process that spins on one core until it is stopped.
pid_t BusyLoop(int core) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    CPU_SET(core, &cores);
    ::sched_setaffinity(0, sizeof cores, &cores);
    volatile unsigned spins = 0;
    for (;;) spins = spins + 1;
  }
  return pid;
}

// What one Leave run on a crowded core measured.
struct LeaveRun {
  double seconds = -1;
  double late = -1;
  double presented = -1;
};

// A Leave run in a 1152 x 864 window pinned to `core` beside `loops` busy
// loops on the same core, from the Enter on Leave to the last closing
// message on standard output.
LeaveRun RunLeave(int core, int loops) {
  LeaveRun run;
  Xvfb server("1440x1080x24", "/dev/null");
  if (server.display().empty()) return run;
  // A folder of the benchmark's own for its files and the X clients' output.
  const moonform::testing::TempDir temp("bench");
  const std::filesystem::path& dir = temp.path();
  std::vector<pid_t> busy;
  for (int i = 0; i < loops; ++i) busy.push_back(BusyLoop(core));
  const std::string out = (dir / "show.out").string();
  const std::string err = (dir / "show.err").string();
  Child show = Child::Start({"taskset", "-c", std::to_string(core), MOONFORM_BINARY, "--window",
                             "--stats", "--seed", "1"},
                            server.Env(), "", out, err);
  // Leave is chosen once the window's title says the menu reads its keys.
  moonform::testing::FindWindow({"--name", "Up/Down to choose"}, server.Env(), dir,
                                std::chrono::seconds(10));
  TypeKeys(server, dir, {"Down", "Down", "Down", "Down"}, 20);
  const auto start = std::chrono::steady_clock::now();
  TypeKeys(server, dir, {"Return"}, 20);
  bool ended = false;
  while (!(ended = ReadAll(out).find("I was sick!") != std::string::npos) &&
         std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  TypeKeys(server, dir, {"space"}, 20);
  show.Wait(std::chrono::seconds(10));
  show.Stop();
  for (const pid_t loop : busy) Stop(loop);
  const std::string stats = ReadAll(err);
  if (ended) run.seconds = seconds;
  run.late = StatsField(stats, "late");
  run.presented = StatsField(stats, "presented");
  return run;
}

// The show's clock on a crowded machine: a Leave run pinned to one core
// beside four busy loops on it, beside its floor, the same run alone on that
// core (about 5.5 s of fade, logo drop and typing), in turn, one of each a
// round. The late-frame skip keeps the crowded run's time close to the
// floor's.
void BM_LeaveRunOnACrowdedCore(benchmark::State& state) {
  for (const char* tool : {"Xvfb", "xdotool", "taskset"}) {
    if (!OnPath(tool)) {
      state.SkipWithError((std::string(tool) + " is not installed").c_str());
      return;
    }
  }
  // The last of the cores this process may run on.
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  int core = static_cast<int>(::sysconf(_SC_NPROCESSORS_ONLN)) - 1;
  if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    for (int c = 0; c < CPU_SETSIZE; ++c) {
      if (CPU_ISSET(c, &allowed)) core = c;
    }
  }
  moonform::bench::SideBySide s;
  LeaveRun crowded;
  for (auto _ : state) {
    const LeaveRun alone = RunLeave(core, 0);
    crowded = RunLeave(core, 4);
    if (alone.seconds < 0 || crowded.seconds < 0) {
      state.SkipWithError("a Leave run did not end within a minute");
      return;
    }
    s.Add(crowded.seconds, alone.seconds);
  }
  moonform::bench::Report(state, s, 0, "s a Leave run");
  state.counters["late"] = crowded.late;
  state.counters["presented"] = crowded.presented;
}
BENCHMARK(BM_LeaveRunOnACrowdedCore)->Iterations(2)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
