// SPDX-License-Identifier: GPL-2.0-or-later
// The terminal front-end beside the replay of its own bytes: the program's
// menu in a pseudo-terminal (`moonform --terminal`, symbols or sixel) for a
// few seconds, its output read as it comes and kept with the time of each
// piece; then a process that writes those very bytes into a pseudo-terminal
// of the same size at the same times, and nothing else. Each one's share of
// a core over the same span, in turn, three rounds. Goal: the program within
// 3x the replay of its bytes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "process_cpu.h"
#include "side_by_side.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// What a program wrote, piece by piece, with each piece's time from the
// start of the span.
struct Piece {
  double at_s;
  std::string bytes;
};

// A pseudo-terminal of `cols` x `rows` cells of 8 x 16 pixels.
struct Pty {
  int master = -1;
  int slave = -1;
  Pty(int cols, int rows) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(cols);
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_xpixel = static_cast<unsigned short>(cols * 8);
    ws.ws_ypixel = static_cast<unsigned short>(rows * 16);
    if (::openpty(&master, &slave, nullptr, nullptr, &ws) != 0) master = slave = -1;
  }
  ~Pty() {
    if (slave >= 0) ::close(slave);
    if (master >= 0) ::close(master);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;
};

// Reads the master side until `until`, keeping what comes in [from, until)
// with its time from `from` when `keep` is given.
void Drain(int master, Clock::time_point from, Clock::time_point until, std::vector<Piece>* keep) {
  std::vector<char> buf(1 << 16);
  for (auto now = Clock::now(); now < until; now = Clock::now()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count();
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left) + 1) <= 0 || !(p.revents & POLLIN)) continue;
    const ssize_t n = ::read(master, buf.data(), buf.size());
    if (n <= 0) return;
    const auto got = Clock::now();
    if (keep && got >= from) {
      keep->push_back(Piece{std::chrono::duration<double>(got - from).count(),
                            std::string(buf.data(), static_cast<std::size_t>(n))});
    }
  }
}

// Starts `argv` on the pseudo-terminal's slave side as its controlling
// terminal.
pid_t StartOn(const Pty& pty, const std::vector<std::string>& argv) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    ::ioctl(pty.slave, TIOCSCTTY, 0);
    for (const int fd : {0, 1, 2}) ::dup2(pty.slave, fd);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::setenv("TERM", "xterm-256color", 1);
    ::setenv("COLORTERM", "truecolor", 1);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  return pid;
}

void Reap(pid_t pid) {
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

constexpr double kSettleS = 1.5;
constexpr double kSpanS = 4;

// The program's share of a core over the span, and its bytes in it.
double Program(int cols, int rows, const char* graphics, std::vector<Piece>& pieces) {
  const Pty pty(cols, rows);
  if (pty.master < 0) return -1;
  const pid_t pid =
      StartOn(pty, {MOONFORM_BINARY, "--terminal", "--terminal-graphics", graphics, "--seed", "1"});
  const auto start = Clock::now();
  const auto from =
      start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kSettleS));
  const auto until =
      from + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kSpanS));
  Drain(pty.master, start, from, nullptr);
  const double before = moonform::bench::CpuSeconds(pid);
  Drain(pty.master, from, until, &pieces);
  const double after = moonform::bench::CpuSeconds(pid);
  Reap(pid);
  return before < 0 || after < 0 ? -1 : 100.0 * (after - before) / kSpanS;
}

// The replay's share of a core: a child that writes `pieces` into a
// pseudo-terminal of the same size at their times, read as it comes.
double Replay(int cols, int rows, const std::vector<Piece>& pieces) {
  const Pty pty(cols, rows);
  if (pty.master < 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    timespec zero{};
    ::clock_gettime(CLOCK_MONOTONIC, &zero);
    for (const Piece& piece : pieces) {
      const auto ns = static_cast<long long>(piece.at_s * 1e9) + zero.tv_nsec;
      timespec at{zero.tv_sec + static_cast<time_t>(ns / 1'000'000'000),
                  static_cast<long>(ns % 1'000'000'000)};
      ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr);
      for (std::size_t done = 0; done < piece.bytes.size();) {
        const ssize_t n = ::write(pty.slave, piece.bytes.data() + done, piece.bytes.size() - done);
        if (n <= 0) ::_exit(1);
        done += static_cast<std::size_t>(n);
      }
    }
    ::_exit(0);
  }
  const auto start = Clock::now();
  const double before = moonform::bench::CpuSeconds(pid);
  Drain(pty.master, start,
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kSpanS)),
        nullptr);
  const double after = moonform::bench::CpuSeconds(pid);
  int status = 0;
  // Whatever is still unwritten drains before the child ends.
  while (::waitpid(pid, &status, WNOHANG) == 0)
    Drain(pty.master, start, Clock::now() + std::chrono::milliseconds(20), nullptr);
  return before < 0 || after < 0 ? -1 : 100.0 * (after - before) / kSpanS;
}

void BesideReplay(benchmark::State& state, const char* graphics) {
  const int cols = static_cast<int>(state.range(0));
  const int rows = static_cast<int>(state.range(1));
  moonform::bench::SideBySide s;
  double bytes = 0;
  for (auto _ : state) {
    std::vector<Piece> pieces;
    const double program = Program(cols, rows, graphics, pieces);
    const double replay = Replay(cols, rows, pieces);
    if (program < 0 || replay < 0 || pieces.empty()) {
      state.SkipWithError("the program did not run in the pseudo-terminal");
      return;
    }
    for (const Piece& p : pieces) bytes += static_cast<double>(p.bytes.size());
    s.Add(program, replay);
  }
  state.counters["KiB_per_s"] = bytes / 1024 / kSpanS / static_cast<double>(state.iterations());
  moonform::bench::Report(state, s, 3, "% of a core");
}

void BM_TerminalSymbolsBesideReplay(benchmark::State& state) {
  BesideReplay(state, "symbols");
}
BENCHMARK(BM_TerminalSymbolsBesideReplay)
    ->Args({80, 24})
    ->Args({160, 50})
    ->Iterations(3)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

void BM_TerminalSixelBesideReplay(benchmark::State& state) {
  BesideReplay(state, "sixel");
}
BENCHMARK(BM_TerminalSixelBesideReplay)
    ->Args({80, 24})
    ->Args({160, 50})
    ->Iterations(3)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
