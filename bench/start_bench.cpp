// SPDX-License-Identifier: GPL-2.0-or-later
// How fast the program starts: `moonform --version` and a whole headless
// Distro run, each beside the start of a program linked with exactly the
// shared libraries the program names (start_floor.cpp, the floor), started
// in turn in the same run. Goal: `--version` within 1.5x the floor's time.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "side_by_side.h"
#include "support/run_program.h"

extern char** environ;

namespace {

// Runs a program with no input and its output discarded; its wall time in
// milliseconds. Started with posix_spawn, which doesn't copy this process
// (grown large by the benchmarks before) as fork would: the time is the
// program's own start, not this process's copy.
double RunMs(const std::vector<std::string>& argv) {
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  for (const int fd : {0, 1, 2})
    ::posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_RDWR, 0);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = -1;
  const int failed = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  int status = 0;
  if (failed == 0) ::waitpid(pid, &status, 0);
  const auto end = std::chrono::steady_clock::now();
  ::posix_spawn_file_actions_destroy(&actions);
  return std::chrono::duration<double, std::milli>(end - start).count();
}

void Compare(benchmark::State& state, const std::vector<std::string>& program, double goal) {
  moonform::bench::SideBySide s;
  for (auto _ : state) {
    const double ms = RunMs(program);
    s.Add(ms, RunMs({MOONFORM_START_FLOOR}));
  }
  moonform::bench::Report(state, s, goal, "ms a start");
}

void BM_StartVersion(benchmark::State& state) {
  Compare(state, {MOONFORM_BINARY, "--version"}, 1.5);
}
BENCHMARK(BM_StartVersion)->Iterations(40)->Unit(benchmark::kMillisecond)->UseRealTime();

// Down 3 times, Enter, an answer to each of the Distro's questions: the
// show's virtual time runs as fast as the machine.
void BM_StartHeadlessDistro(benchmark::State& state) {
  const moonform::testing::TempDir temp;
  std::string keys_text = "key Down\nkey Down\nkey Down\nkey Enter\n";
  for (int i = 0; i < 9; ++i) keys_text += "type x\nkey Enter\n";
  const std::string keys = temp.Write("distro.keys", keys_text);
  const std::string dir = temp / "run";
  if (::mkdir(dir.c_str(), 0755) != 0 || ::chdir(dir.c_str()) != 0) {
    state.SkipWithError("cannot enter a folder of its own");
    return;
  }
  // No goal: the run is the show's whole work, the floor only its start.
  Compare(state, {MOONFORM_BINARY, "--headless", "--keys", keys, "--seed", "7"}, 0);
  if (::chdir("/") != 0) state.SkipWithError("cannot leave its folder");
}
BENCHMARK(BM_StartHeadlessDistro)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
