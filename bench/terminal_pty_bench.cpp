// SPDX-License-Identifier: GPL-2.0-or-later
// The terminal's pictures on their way out: the show's menu for four seconds
// in a pseudo-terminal whose other side is read as fast as it is written, as
// the terminal front-end puts it together. Reported beside the goals: the
// time from a picture's start to its last byte written (p50 and p99; goal
// p99 at most 16 ms, about a frame) for symbols at 80 x 24, and the pictures
// a second for sixel at 160 x 50 (goal at least 30).
#include <benchmark/benchmark.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "flow/show.h"
#include "platform/text_screen.h"
#include "posix/signal_cleanup.h"
#include "posix/system_clock.h"
#include "support/fakes.h"
#include "terminal/picture.h"
#include "terminal/terminal_display.h"
#include "terminal/terminal_session.h"

namespace {

using namespace moonform;

// A pseudo-terminal of `cols` x `rows` cells of 8 x 16 pixels whose output
// a thread reads as soon as it comes.
class FastPty {
 public:
  FastPty(unsigned short cols, unsigned short rows) {
    winsize ws{};
    ws.ws_col = cols;
    ws.ws_row = rows;
    ws.ws_xpixel = static_cast<unsigned short>(cols * 8);
    ws.ws_ypixel = static_cast<unsigned short>(rows * 16);
    if (::openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) return;
    reader_ = std::thread([this] {
      std::vector<char> buf(1 << 16);
      while (!stop_) {
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, 20) > 0 && (p.revents & POLLIN)) {
          const ssize_t n = ::read(master_, buf.data(), buf.size());
          if (n <= 0) break;
        }
      }
    });
  }
  ~FastPty() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
  }
  int slave() const { return slave_; }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::atomic<bool> stop_{false};
  std::thread reader_;
};

void RunMenu(benchmark::State& state, unsigned short cols, unsigned short rows,
             terminal::Graphics graphics) {
  for (auto _ : state) {
    FastPty pty(cols, rows);
    posix::SystemClock clock;
    posix::SignalCleanup signals;
    terminal::TerminalSession session(signals, pty.slave(), pty.slave());
    terminal::TerminalDisplay display(
        session, clock, std::make_unique<terminal::SymbolRenderer>(terminal::Symbols::kQuadrants));
    display.UseGraphics(graphics);
    platform::TextScreen console(clock);
    testing::MemoryFileSystem files;
    Show show(Platform{display, display.keyboard(), console, clock, files},
              ShowOptions{7, BuiltinForm()});
    show.StartUp();
    const std::int64_t start = clock.Now();
    const std::int64_t presented0 = display.stats().presented();
    for (int i = 0; i < 280; ++i) show.MenuPass();
    const double seconds = static_cast<double>(clock.Now() - start) / 1e9;
    state.counters["present_ms_p50"] = display.stats().PresentMs(50);
    state.counters["present_ms_p99"] = display.stats().PresentMs(99);
    state.counters["pictures_per_s"] =
        static_cast<double>(display.stats().presented() - presented0) / seconds;
    state.counters["late"] = static_cast<double>(display.stats().late());
    session.Finish();
  }
}

void BM_TerminalSymbolsOut(benchmark::State& state) {
  RunMenu(state, 80, 24, terminal::Graphics::kSymbols);
  state.counters["goal_present_ms_p99"] = 16;
}
BENCHMARK(BM_TerminalSymbolsOut)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_TerminalSixelOut(benchmark::State& state) {
  RunMenu(state, 160, 50, terminal::Graphics::kSixel);
  state.counters["goal_pictures_per_s"] = 30;
}
BENCHMARK(BM_TerminalSixelOut)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
