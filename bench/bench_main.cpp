// SPDX-License-Identifier: GPL-2.0-or-later
// The benchmarks' main: Google Benchmark's own console output, and at its
// end one table of every figure that stands beside a floor (the counters
// side_by_side.h leaves): figure, floor, their ratio, its goal, and whether
// the ratio meets the goal (a goal of 0: the ratio is shown, none is set).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

class TableReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const auto ratio = run.counters.find("x_floor");
      if (run.error_occurred || ratio == run.counters.end()) continue;
      const auto get = [&](const char* name) {
        const auto it = run.counters.find(name);
        return it == run.counters.end() ? 0.0 : it->second.value;
      };
      rows_.push_back(Row{run.benchmark_name(), run.report_label, get("figure"), get("floor"),
                          ratio->second.value, get("goal_x_floor")});
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::FILE* out = stdout;
    std::fprintf(out, "\n%-62s %12s %12s %-14s %8s %6s  %s\n", "figure beside its floor", "figure",
                 "floor", "unit", "ratio", "goal", "");
    int missed = 0;
    for (const Row& r : rows_) {
      const bool met = r.goal <= 0 || r.ratio <= r.goal;
      missed += met ? 0 : 1;
      char goal[16] = "-";
      if (r.goal > 0) std::snprintf(goal, sizeof goal, "%.2gx", r.goal);
      std::fprintf(out, "%-62s %12.4g %12.4g %-14s %7.2fx %6s  %s\n", r.name.c_str(), r.figure,
                   r.floor, r.unit.c_str(), r.ratio, goal,
                   r.goal <= 0 ? ""
                   : met       ? "ok"
                               : "OVER");
    }
    std::fprintf(out, "%zu figures beside their floors, %d over their goals\n", rows_.size(),
                 missed);
    std::fflush(out);
  }

 private:
  struct Row {
    std::string name;
    std::string unit;
    double figure;
    double floor;
    double ratio;
    double goal;
  };
  std::vector<Row> rows_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TableReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
