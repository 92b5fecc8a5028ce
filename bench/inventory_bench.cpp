// The inventory of a Desktop folder of 10,000 entries, with the file-system reader and a
// date-added record (already written by a first pass), against what any program must do for
// it: list the folder and ask statx once per entry. Two such baselines run:
//   BM_ListAndStatx: the folder listed with std::filesystem (the listing the Linux layer is
//                    designed on) and one statx of each entry's path: the ratio's baseline;
//   BM_RawReaddirAndStatx: readdir and one statx relative to the open folder, no path or
//                    URL built at all: the floor of the system calls alone, for reference.
//
// Both sides are timed the same way: each benchmark iteration runs its pass a few times and
// counts the fastest, so that other work on the machine (which slows the pass with more
// memory traffic down the most) does not decide the ratio.
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/testing/temporary_directory.h"
#include "bench/bench_ratios.h"
#include "bench/fastest_round.h"
#include "desktop/date_added_record.h"
#include "desktop/desktop_inventory.h"
#include "desktop/folder_listing.h"
#include "desktop/url_resource_reader.h"

namespace {

constexpr int kEntries = 10000;
using tessary::bench::timeFastestRound;

// A temporary Desktop folder of n files (and a few folders), removed at exit.
class BenchFolder {
 public:
  explicit BenchFolder(int n) {
    desktop_ = root_ / "Desktop";
    std::filesystem::create_directories(desktop_);
    for (int i = 0; i < n; ++i) {
      const std::string name = "Entry " + std::to_string(i) + (i % 10 == 0 ? "" : ".txt");
      if (i % 100 == 0) {
        std::filesystem::create_directory(desktop_ / name);
      } else {
        std::ofstream(desktop_ / name) << i;
      }
    }
    std::ofstream(desktop_ / ".hidden") << "Entry 1.txt\nEntry 2.txt\n";
  }
  const std::filesystem::path& root() const { return root_; }
  const std::filesystem::path& desktop() const { return desktop_; }

 private:
  tessary::testing::TemporaryDirectory temporary_;  // removed when the value goes
  std::filesystem::path root_ = temporary_.path();
  std::filesystem::path desktop_;
};

BenchFolder& folder() {
  static BenchFolder instance(kEntries);
  return instance;
}

void BM_LoadItems(benchmark::State& state) {
  const tessary::URL desktop = tessary::URL::fileURL(folder().desktop().string(), true);
  auto record =
      std::make_shared<tessary::DateAddedRecord>(folder().root() / "state/date-added.json");
  const auto inventoryWith = [&] {
    return tessary::DesktopInventory{[desktop] { return tessary::listFolderEntries(desktop); },
                                     std::make_shared<tessary::URLResourceReader>(record),
                                     [] { return std::vector<tessary::URL>{}; }, desktop};
  };
  inventoryWith().loadItems();  // the warm-up pass writes the record
  // A fresh reader per pass, as each arrangement builds one.
  timeFastestRound(state, [&] { benchmark::DoNotOptimize(inventoryWith().loadItems()); });
}

constexpr unsigned kStatxMask = STATX_TYPE | STATX_INO | STATX_CTIME | STATX_BTIME;

void BM_ListAndStatx(benchmark::State& state) {
  const std::filesystem::path path = folder().desktop();
  timeFastestRound(state, [&] {
    std::size_t count = 0;
    for (const std::filesystem::directory_entry& entry :
         std::filesystem::directory_iterator(path)) {
      struct statx status {};
      if (::statx(AT_FDCWD, entry.path().c_str(), AT_SYMLINK_NOFOLLOW, kStatxMask, &status) == 0) {
        ++count;
      }
    }
    benchmark::DoNotOptimize(count);
  });
}

void BM_RawReaddirAndStatx(benchmark::State& state) {
  const std::string path = folder().desktop().string();
  timeFastestRound(state, [&] {
    DIR* directory = ::opendir(path.c_str());
    if (directory == nullptr) std::abort();
    std::size_t count = 0;
    while (const dirent* entry = ::readdir(directory)) {
      if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
      struct statx status {};
      if (::statx(::dirfd(directory), entry->d_name, AT_SYMLINK_NOFOLLOW, kStatxMask, &status) ==
          0) {
        ++count;
      }
    }
    ::closedir(directory);
    benchmark::DoNotOptimize(count);
  });
}

BENCHMARK(BM_LoadItems)->Arg(kEntries)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListAndStatx)->Arg(kEntries)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawReaddirAndStatx)->Arg(kEntries)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  folder();
  return tessary::bench::runAndReport(
      argc, argv,
      {{"inventory/statx ratio at 10k", "BM_LoadItems/10000/manual_time",
        "BM_ListAndStatx/10000/manual_time"},
       {"inventory/raw readdir+statx ratio at 10k", "BM_LoadItems/10000/manual_time",
        "BM_RawReaddirAndStatx/10000/manual_time"}});
}
