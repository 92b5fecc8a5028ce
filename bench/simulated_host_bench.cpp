// The three scripts of one arrangement run by the desktop host on the simulated desktop over
// a real Desktop folder of 10,000 entries (100 folders, a few links) whose icons all have
// stored points: the listing, the position query of every item, and the placement of every
// item (which replaces the state file). Each is set against one plain readdir pass over the
// same folder (opendir, readdir to the end, the names copied out), the least a script that
// must know the folder's items can do; so the ratios say how many listings' worth of work a
// script costs. The host's desktop lives across the iterations and the folder does not change,
// so these three reuse the entries it read first; BM_FirstListing is the listing script of a
// desktop that has not read the folder yet. BM_InPlaceArrangement is what one in-place
// arrangement asks of a desktop that a new process has just opened (state file not yet
// parsed): its displays, the listing and the position query. BM_MovingArrangement is the
// same with no point stored yet, and the placement of every item after it.
#include <dirent.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/testing/temporary_directory.h"
#include "bench/bench_ratios.h"
#include "desktop/finder_script_protocol.h"
#include "host/desktop_host.h"
#include "host/simulated_desktop.h"

namespace {

namespace fs = std::filesystem;

using tessary::DesktopPlacement;
using tessary::URL;
using tessary::host::DesktopHost;
using tessary::host::SimulatedDesktop;

constexpr int kEntries = 10000;

class BenchDesktop {
 public:
  BenchDesktop() {
    desktop_ = root_ / "home/me/Desktop";
    fs::create_directories(desktop_);
    for (int i = 0; i < kEntries; ++i) {
      char name[32];
      const bool folder = i % 100 == 0;
      std::snprintf(name, sizeof name, folder ? "Folder %05d" : "file %05d.txt", i);
      if (folder) {
        fs::create_directory(desktop_ / name);
      } else if (i % 1000 == 1) {
        fs::create_symlink(desktop_ / "Folder 00000", desktop_ / name);
      } else {
        std::ofstream(desktop_ / name) << i;
      }
    }
    surface_ = freshSurface();
    host_ = std::make_unique<DesktopHost>(surface_);
    urls_ = tessary::readListingResult(host_->execute(tessary::listingScript()));
    for (std::size_t i = 0; i < urls_.size(); ++i) {
      const double column = static_cast<double>(i / 7), row = static_cast<double>(i % 7);
      placements_.push_back({urls_[i], {1290.0 - 130.0 * column, 60.0 + 112.0 * row}});
    }
    host_->execute(tessary::placementScript(placements_));
  }

  DesktopHost& host() { return *host_; }
  // A surface over the same folders and state file, as a new process makes it.
  std::shared_ptr<SimulatedDesktop> freshSurface() const {
    return std::make_shared<SimulatedDesktop>(
        desktop_, std::vector<fs::path>{root_ / "media/me", root_ / "run/media/me"},
        SimulatedDesktop::defaultStateFile(root_ / "state"));
  }
  const fs::path& desktop() const { return desktop_; }
  const std::vector<URL>& urls() const { return urls_; }
  const std::vector<DesktopPlacement>& placements() const { return placements_; }

 private:
  tessary::testing::TemporaryDirectory temporary_;  // removed when the value goes
  fs::path root_ = temporary_.path();
  fs::path desktop_;
  std::shared_ptr<SimulatedDesktop> surface_;
  std::unique_ptr<DesktopHost> host_;
  std::vector<URL> urls_;
  std::vector<DesktopPlacement> placements_;
};

BenchDesktop& benchDesktop() {
  static BenchDesktop desktop;
  return desktop;
}

void BM_ReadFolder(benchmark::State& state) {
  BenchDesktop& desktop = benchDesktop();
  for (auto _ : state) {
    DIR* folder = ::opendir(desktop.desktop().c_str());
    if (folder == nullptr) {
      state.SkipWithError("cannot list the folder");
      break;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(folder)) names.emplace_back(entry->d_name);
    ::closedir(folder);
    benchmark::DoNotOptimize(names.data());
  }
}

void BM_Listing(benchmark::State& state) {
  BenchDesktop& desktop = benchDesktop();
  const std::string script = tessary::listingScript();
  for (auto _ : state) benchmark::DoNotOptimize(desktop.host().execute(script));
}

void BM_FirstListing(benchmark::State& state) {
  BenchDesktop& desktop = benchDesktop();
  const std::string script = tessary::listingScript();
  for (auto _ : state) {
    DesktopHost host(desktop.freshSurface());
    benchmark::DoNotOptimize(host.execute(script));
  }
}

void BM_PositionQuery(benchmark::State& state) {
  BenchDesktop& desktop = benchDesktop();
  const std::string script = tessary::positionQueryScript(desktop.urls());
  for (auto _ : state) benchmark::DoNotOptimize(desktop.host().execute(script));
}

void BM_Placement(benchmark::State& state) {
  BenchDesktop& desktop = benchDesktop();
  const std::string script = tessary::placementScript(desktop.placements());
  for (auto _ : state) benchmark::DoNotOptimize(desktop.host().execute(script));
}

void BM_InPlaceArrangement(benchmark::State& state) {
  BenchDesktop& desktop = benchDesktop();
  const std::string listing = tessary::listingScript();
  const std::string query = tessary::positionQueryScript(desktop.urls());
  for (auto _ : state) {
    const std::shared_ptr<SimulatedDesktop> surface = desktop.freshSurface();
    DesktopHost host(surface);
    benchmark::DoNotOptimize(surface->screens());
    benchmark::DoNotOptimize(host.execute(listing));
    benchmark::DoNotOptimize(host.execute(query));
  }
}

// Leaves every item placed, as the other benchmarks expect.
void BM_MovingArrangement(benchmark::State& state) {
  BenchDesktop& desktop = benchDesktop();
  const std::string listing = tessary::listingScript();
  const std::string query = tessary::positionQueryScript(desktop.urls());
  const std::string placement = tessary::placementScript(desktop.placements());
  for (auto _ : state) {
    state.PauseTiming();
    const std::shared_ptr<SimulatedDesktop> surface = desktop.freshSurface();
    for (const char* suffix : {"", "-wal", "-shm"}) {
      fs::remove(surface->stateFile().string() + suffix);
    }
    state.ResumeTiming();
    DesktopHost host(surface);
    benchmark::DoNotOptimize(surface->screens());
    benchmark::DoNotOptimize(host.execute(listing));
    benchmark::DoNotOptimize(host.execute(query));
    benchmark::DoNotOptimize(host.execute(placement));
  }
}

BENCHMARK(BM_ReadFolder)->Arg(kEntries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Listing)->Arg(kEntries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstListing)->Arg(kEntries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PositionQuery)->Arg(kEntries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Placement)->Arg(kEntries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InPlaceArrangement)->Arg(kEntries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MovingArrangement)->Arg(kEntries)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return tessary::bench::runAndReport(
      argc, argv,
      {{"listing script/readdir ratio at 10k", "BM_Listing/10000", "BM_ReadFolder/10000"},
       {"first listing script/readdir ratio at 10k", "BM_FirstListing/10000",
        "BM_ReadFolder/10000"},
       {"position query script/readdir ratio at 10k", "BM_PositionQuery/10000",
        "BM_ReadFolder/10000"},
       {"placement script/readdir ratio at 10k", "BM_Placement/10000", "BM_ReadFolder/10000"},
       {"in-place arrangement/readdir ratio at 10k", "BM_InPlaceArrangement/10000",
        "BM_ReadFolder/10000"},
       {"moving arrangement/readdir ratio at 10k", "BM_MovingArrangement/10000",
        "BM_ReadFolder/10000"}});
}
