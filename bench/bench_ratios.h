// Runs the registered benchmarks once and prints ratios of their times.
//
// A bench program registers its benchmarks as usual and ends main with
//   return tessary::bench::runAndReport(argc, argv, {{"planner/sort ratio at 100k",
//       "BM_Plan/100000", "BM_SortByDate/100000"}});
// which prints each ratio line as "<label>: <value>" after Google Benchmark's own output.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace tessary::bench {

struct Ratio {
  std::string label;
  std::string numerator;    // benchmark run name, e.g. "BM_Plan/100000"
  std::string denominator;
};

class CollectingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration) {
        timeOf[run.benchmark_name()] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> timeOf;
};

inline int runAndReport(int argc, char** argv, const std::vector<Ratio>& ratios) {
  benchmark::Initialize(&argc, argv);
  CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  int status = 0;
  for (const Ratio& ratio : ratios) {
    auto n = reporter.timeOf.find(ratio.numerator);
    auto d = reporter.timeOf.find(ratio.denominator);
    if (n == reporter.timeOf.end() || d == reporter.timeOf.end() || d->second <= 0) {
      std::printf("%s: missing run\n", ratio.label.c_str());
      status = 1;
      continue;
    }
    std::printf("%s: %.2f\n", ratio.label.c_str(), n->second / d->second);
  }
  benchmark::Shutdown();
  return status;
}

}  // namespace tessary::bench
