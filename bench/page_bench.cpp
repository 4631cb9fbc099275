// SPDX-License-Identifier: GPL-2.0-or-later
// The web page's main-thread CPU a show frame, on its menu in headless
// Chromium, beside the floor page's over the same stretch of time
// (page/page_bench.mjs and page/page_floor.html say how): once with the
// compositor on SwiftShader, as a browser with a graphics processor
// composites, and once with the graphics processor turned off. Beside them,
// not in the table, each whole browser's CPU a frame (`browser_ms`,
// `floor_browser_ms`).
//
// It needs the page (make web) and the script's npm packages beside it in
// the build (tools/bench-page.sh, which make bench runs); without them it
// says so and is skipped.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "side_by_side.h"
#include "support/process.h"
#include "support/run_program.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRounds = 8;
constexpr int kRoundSeconds = 2;

void BM_PageBesideFloor(benchmark::State& state, const char* mode) {
  const fs::path dir = MOONFORM_PAGE_BENCH_DIR;
  const fs::path page = MOONFORM_WEB_PAGE;
  for (const fs::path& needed : {dir / "node_modules" / "playwright-core", page}) {
    if (!fs::exists(needed)) {
      state.SkipWithError((needed.string() + " is missing: make bench prepares it").c_str());
      return;
    }
  }
  moonform::testing::TempDir work("moonform-page-bench");
  const fs::path out = work.path() / "out";
  moonform::bench::SideBySide s;
  // Each whole browser's CPU, all its processes and threads, over the same
  // rounds.
  moonform::bench::SideBySide browsers;
  std::string painter;
  for (auto _ : state) {
    auto child = moonform::testing::Child::Start(
        {"node", (dir / "page_bench.mjs").string(), page.string(),
         (dir / "page_floor.html").string(), mode, "1024", "768", "1", std::to_string(kRounds),
         std::to_string(kRoundSeconds)},
        moonform::testing::Environment({}), dir.string(), out.string(),
        (work.path() / "err").string());
    const auto code = child.Wait(std::chrono::minutes(3));
    if (!code) child.Stop();
    std::ifstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
      std::istringstream words(line);
      std::string word;
      words >> word;
      if (word == "painter") words >> painter;
      double figure = 0;
      double floor = 0;
      if (word == "round" && words >> figure >> floor) s.Add(figure, floor);
      if (word == "browser" && words >> figure >> floor) browsers.Add(figure, floor);
    }
    if (code != 0 || s.figure.empty()) {
      std::ifstream err(work.path() / "err");
      std::stringstream why;
      why << "page_bench.mjs " << mode << " ended with " << (code ? *code : -1) << ": "
          << err.rdbuf();
      state.SkipWithError(why.str().substr(0, 400).c_str());
      return;
    }
  }
  moonform::bench::Report(state, s, 1.5, "CPU ms a frame, " + painter);
  state.counters["browser_ms"] = moonform::bench::Median(browsers.figure);
  state.counters["floor_browser_ms"] = moonform::bench::Median(browsers.floor);
}

// One run of the script is its eight rounds, each sample a round.
BENCHMARK_CAPTURE(BM_PageBesideFloor, gpu_compositing, "gpu")
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_PageBesideFloor, software_compositing, "software")
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
