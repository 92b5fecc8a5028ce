// The cost of one position query and one placement for a whole desktop: building the script,
// running it on the desktop host over the memory surface and reading the result back. The
// ratios of 100k to 10k items show whether any step grows faster than the number of items.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_ratios.h"
#include "desktop/finder_script_protocol.h"
#include "host/desktop_host.h"
#include "host/testing/memory_surface.h"

namespace {

using tessary::DesktopPlacement;
using tessary::URL;
using tessary::host::DesktopHost;
using tessary::host::testing::MemorySurface;

// Times the script path on a made-up desktop that each benchmark builds for itself before its
// timed loop, so the set-up stays out of the figures. Two benchmarks run a whole round trip inside
// the loop; the other five time one stage and prepare that stage's input beforehand. The item
// count comes from the benchmark's argument, and main pairs the two sizes of each benchmark by
// name to get the ratios. Once the runs are over, main builds one more desktop to print how long
// the scripts are per item.
struct Desktop {
  explicit Desktop(int count) {
    surface->keepRecords(false);
    for (int i = 0; i < count; ++i) {
      const bool folder = i % 7 == 0;
      // The names carry spaces, double quotes and parentheses, so the scripts have to cope with
      // more than plain words: item 7 is the folder Scan 7 "old", item 8 the file Scan 8
      // (final).pdf.
      const std::string path = "/home/me/Desktop/Scan " + std::to_string(i) +
                               (folder ? " \"old\"" : " (final).pdf");
      // Only addItem gets the trailing slash for a folder; the URL is told by its flag, and store
      // below uses the path without the slash.
      surface->addItem(folder ? path + "/" : path);
      const URL url = URL::fileURL(path, folder);
      urls.push_back(url);
      // Seven items fill a column, and columns run leftwards. Item 9 is in column 1, row 2: x =
      // 1290 - 130 = 1160 and y = 60 + 224 + 0.5 = 284.5. From item 70 on, x is negative. The half
      // point puts a fraction in every y.
      const tessary::Point point{1290.0 - 130.0 * (i / 7), 60.0 + 112.0 * (i % 7) + 0.5};
      // Odd items get no stored point, so a query meets both kinds, while the placements cover
      // every item.
      if (i % 2 == 0) surface->store(path, point);
      placements.push_back({url, point});
    }
  }

  std::shared_ptr<MemorySurface> surface = std::make_shared<MemorySurface>();
  // Declared after surface because members are initialized in that order and the host is given the
  // surface.
  DesktopHost host{surface, [](const std::string&) { return true; }};
  std::vector<URL> urls;
  std::vector<DesktopPlacement> placements;
};

void BM_PositionQuery(benchmark::State& state) {
  Desktop desktop(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const std::string script = tessary::positionQueryScript(desktop.urls);
    // The reader is handed the same URLs, in the same order, as the script was built from.
    const tessary::PositionMap positions =
        tessary::readPositionQueryResult(desktop.host.execute(script), desktop.urls);
    benchmark::DoNotOptimize(positions.size());
  }
}

void BM_Placement(benchmark::State& state) {
  Desktop desktop(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const std::string script = tessary::placementScript(desktop.placements);
    benchmark::DoNotOptimize(desktop.host.execute(script));
  }
}

// The stages of the two round trips on their own, each over a prepared input.
void BM_QueryScript(benchmark::State& state) {
  Desktop desktop(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(tessary::positionQueryScript(desktop.urls));
}

void BM_QueryExecute(benchmark::State& state) {
  Desktop desktop(static_cast<int>(state.range(0)));
  const std::string script = tessary::positionQueryScript(desktop.urls);
  for (auto _ : state) benchmark::DoNotOptimize(desktop.host.execute(script));
}

void BM_QueryRead(benchmark::State& state) {
  Desktop desktop(static_cast<int>(state.range(0)));
  // Run once, before the loop: only the reading of this text is timed.
  const std::string result = desktop.host.execute(tessary::positionQueryScript(desktop.urls));
  for (auto _ : state) {
    benchmark::DoNotOptimize(tessary::readPositionQueryResult(result, desktop.urls).size());
  }
}

void BM_PlacementScript(benchmark::State& state) {
  Desktop desktop(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(tessary::placementScript(desktop.placements));
}

void BM_PlacementExecute(benchmark::State& state) {
  Desktop desktop(static_cast<int>(state.range(0)));
  const std::string script = tessary::placementScript(desktop.placements);
  for (auto _ : state) benchmark::DoNotOptimize(desktop.host.execute(script));
}

// The arguments become part of the names, as in BM_PositionQuery/10000. The pairs in main spell
// out those names, so a changed size or function name must be changed there too.
BENCHMARK(BM_PositionQuery)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Placement)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueryScript)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueryExecute)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueryRead)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlacementScript)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlacementExecute)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The status is kept, not returned at once, so that the script sizes are still printed after the
  // ratios.
  const int status = tessary::bench::runAndReport(
      argc, argv,
      {{"position query 100k/10k time ratio", "BM_PositionQuery/100000", "BM_PositionQuery/10000"},
       {"placement 100k/10k time ratio", "BM_Placement/100000", "BM_Placement/10000"},
       {"query script building ratio", "BM_QueryScript/100000", "BM_QueryScript/10000"},
       {"query execution ratio", "BM_QueryExecute/100000", "BM_QueryExecute/10000"},
       {"query result reading ratio", "BM_QueryRead/100000", "BM_QueryRead/10000"},
       {"placement script building ratio", "BM_PlacementScript/100000",
        "BM_PlacementScript/10000"},
       {"placement execution ratio", "BM_PlacementExecute/100000",
        "BM_PlacementExecute/10000"}});
  // A fixed 10000 items, so the divisions below never divide by zero.
  const Desktop sample(10000);
  const double items = static_cast<double>(sample.urls.size());
  std::printf("position query script bytes per item: %.1f\n",
              static_cast<double>(tessary::positionQueryScript(sample.urls).size()) / items);
  std::printf("placement script bytes per item: %.1f\n",
              static_cast<double>(tessary::placementScript(sample.placements).size()) / items);
  return status;
}
