// The window's cost: presenting one frame (palette lookup, upload, prescale,
// linear scale, present) and the whole program's processor use while the
// menu waits, in a real window under Xvfb.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "support/on_path.h"
#include "support/process.h"
#include "window/window_display.h"

namespace {

using moonform::frontends::WindowDisplay;
using moonform::frontends::WindowOptions;

// One frame presented at the window size given by the arguments, on SDL's
// dummy driver (software rendering into memory) unless SDL_VIDEODRIVER names
// another. Under x11 SDL 2.26 may fail to open a second window in the same
// process after a GL renderer was closed: measure one size per run there
// (--benchmark_filter=PresentFrame/1280).
void BM_PresentFrame(benchmark::State& state) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  moonform::platform::VirtualClock clock;
  WindowOptions options;
  options.width = static_cast<int>(state.range(0));
  options.height = static_cast<int>(state.range(1));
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
  for (auto _ : state) {
    display->frame()[0]++;
    display->Present();
  }
  SDL_RendererInfo info;
  SDL_GetRendererInfo(display->renderer(), &info);
  state.SetLabel(std::string(SDL_GetCurrentVideoDriver()) + "/" + info.name);
}
BENCHMARK(BM_PresentFrame)
    ->Args({1280, 960})
    ->Args({1600, 1200})
    ->Args({640, 480})
    ->Unit(benchmark::kMicrosecond);

using moonform::testing::OnPath;

pid_t Spawn(const std::vector<std::string>& argv, const std::string& display, int keep_fd) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    if (keep_fd >= 0) ::fcntl(keep_fd, F_SETFD, 0);
    if (!display.empty()) ::setenv("DISPLAY", display.c_str(), 1);
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("SDL_VIDEODRIVER");
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    _exit(127);
  }
  return pid;
}

void Stop(pid_t pid) {
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
}

// User plus system time of a process, in clock ticks.
long CpuTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Fields after the command name, which is in parentheses: state is the 3rd
  // field, utime the 14th and stime the 15th.
  std::stringstream rest(stat.substr(stat.rfind(')') + 2));
  std::string field;
  long utime = 0;
  long stime = 0;
  for (int n = 3; rest >> field; ++n) {
    if (n == 14) utime = std::stol(field);
    if (n == 15) {
      stime = std::stol(field);
      break;
    }
  }
  return utime + stime;
}

// The program in its menu for 5 s in a 1024 x 768 window (80 % of Xvfb's
// 1280 x 1024 screen): the share of one core it uses, all its threads
// counted. Xvfb has no GPU, so SDL renders in software (or through Mesa's
// llvmpipe); on a desktop with a GPU the scaling is the GPU's.
void BM_MenuCpuUnderXvfb(benchmark::State& state) {
  if (!OnPath("Xvfb")) {
    state.SkipWithError("Xvfb is not installed");
    return;
  }
  for (auto _ : state) {
    moonform::testing::Xvfb xvfb("1280x1024x24", "/dev/null");
    if (xvfb.display().empty()) {
      state.SkipWithError("Xvfb did not start");
      return;
    }
    const pid_t show = Spawn({MOONFORM_BINARY, "--window", "--seed", "1"}, xvfb.display(), -1);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const long before = CpuTicks(show);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const long after = CpuTicks(show);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    Stop(show);
    state.counters["cpu_percent"] = 100.0 * static_cast<double>(after - before) /
                                    static_cast<double>(::sysconf(_SC_CLK_TCK)) / seconds;
  }
}
BENCHMARK(BM_MenuCpuUnderXvfb)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
