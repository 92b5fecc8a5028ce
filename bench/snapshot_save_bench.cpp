// Saving the layout snapshot of 10,000 icons (every icon of a Desktop folder of 10,000
// entries, each with its bookmark, into the preferences file) against the floor of any such
// save: one statx of each item, as the bookmark of each needs, and one write of a file of
// the snapshot's size, fsynced and renamed into place.
//
// Prints "snapshot save of 10k icons/statx of each and one file write".
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/testing/temporary_directory.h"
#include "bench/bench_ratios.h"
#include "persistence/file_preferences_domain.h"
#include "persistence/linux_file_bookmarks.h"
#include "persistence/settings_store.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;

constexpr int kEntries = 10000;

// A Desktop folder of kEntries files and folders and a preferences file beside it, removed at
// the end.
class BenchHome {
 public:
  BenchHome() {
    const fs::path desktop = home_ / "Desktop";
    fs::create_directories(desktop);
    for (int i = 0; i < kEntries; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, i % 100 == 0 ? "Folder %05d" : "file %05d.txt", i);
      if (i % 100 == 0) {
        fs::create_directory(desktop / name);
      } else {
        std::ofstream(desktop / name) << i;
      }
      const URL url = URL::fileURL((desktop / name).string(), i % 100 == 0);
      paths_.push_back((desktop / name).string());
      snapshot_.emplace(url, Point{1800.0 - 130.0 * (i / 8), 40.0 + 112.0 * (i % 8)});
    }
  }
  BenchHome(const BenchHome&) = delete;
  BenchHome& operator=(const BenchHome&) = delete;

  SettingsStore store() const {
    return SettingsStore(std::make_shared<FilePreferencesDomain>(home_ / "prefs.json"),
                         std::make_shared<LinuxFileBookmarks>(home_ / "Desktop"));
  }
  const PositionMap& snapshot() const { return snapshot_; }
  const std::vector<std::string>& paths() const { return paths_; }
  fs::path file(const char* name) const { return home_ / name; }

 private:
  tessary::testing::TemporaryDirectory temporary_;  // removed when the value goes
  fs::path home_ = temporary_.path();
  PositionMap snapshot_;
  std::vector<std::string> paths_;
};

const BenchHome& benchHome() {
  static const BenchHome home;
  return home;
}

void BM_SaveSnapshot(benchmark::State& state) {
  const BenchHome& home = benchHome();
  SettingsStore store = home.store();
  store.saveSettings(AppSettings{});
  PositionMap snapshot = home.snapshot();
  bool flip = false;
  for (auto _ : state) {
    // Each save differs from the one before (one icon moved), so each one writes the file.
    flip = !flip;
    snapshot.begin()->second.x = flip ? 1.0 : 2.0;
    store.saveSnapshot(snapshot);
  }
}
BENCHMARK(BM_SaveSnapshot)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_StatxAndOneWrite(benchmark::State& state) {
  const BenchHome& home = benchHome();
  // About the size the preferences file has with the snapshot in it.
  const std::size_t size = fs::file_size(home.file("prefs.json"));
  const std::string text(size > 0 ? size : 1, 'x');
  for (auto _ : state) {
    for (const std::string& path : home.paths()) {
      struct statx status {};
      ::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_INO | STATX_BTIME,
              &status);
      benchmark::DoNotOptimize(status);
    }
    const fs::path temporary = home.file("floor.tmp");
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
        ::fsync(fd) != 0 || ::close(fd) != 0) {
      state.SkipWithError("write failed");
      return;
    }
    fs::rename(temporary, home.file("floor.json"));
  }
}
// After the save, so that the preferences file holds a snapshot to take the size of.
BENCHMARK(BM_StatxAndOneWrite)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tessary

int main(int argc, char** argv) {
  return tessary::bench::runAndReport(
      argc, argv,
      {{"snapshot save of 10k icons/statx of each and one file write",
        "BM_SaveSnapshot/real_time", "BM_StatxAndOneWrite/real_time"}});
}
