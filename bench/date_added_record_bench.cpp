// Loading the date-added record file of 10,000 and 100,000 entries (as the writer writes it,
// with paths like a real Desktop's: spaces, accents, folders), against reading the file's
// bytes alone:
//   BM_ReadFile:     the file read into memory: the ratio's baseline;
//   BM_Load:         the record built from the file and dropped again;
//   BM_LoadAndPass:  what one arrangement does with it: load, one look-up per entry in the
//                    order of the file, the pass closed with nothing changed (no write).
//
// Each iteration runs its work a few times and counts the fastest round, so that other work
// on the machine does not decide the ratio.
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_ratios.h"
#include "bench/fastest_round.h"
#include "desktop/date_added_record.h"
#include "base/small_file.h"

namespace {

using tessary::bench::timeFastestRound;

// A record file of n entries in a temporary folder (removed at exit), and its entries in the
// order of the file.
class BenchRecord {
 public:
  explicit BenchRecord(int n) {
    std::string pattern = "/tmp/tessary-record-bench-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    root_ = pattern;
    file_ = root_ / "date-added.json";
    tessary::DateAddedEntries entries;
    for (int i = 0; i < n; ++i) {
      const std::uint64_t inode = 4'000'000 + static_cast<std::uint64_t>(i) * 7;
      const tessary::FileTimestamp birth{1'700'000'000 + i,
                                         123'456'789u + static_cast<std::uint32_t>(i)};
      const tessary::EntryIdentity identity{2049, inode, birth};
      std::string name = i % 7 == 0   ? "R\xC3\xA9sum\xC3\xA9 " + std::to_string(i) + ".pdf"
                         : i % 5 == 0 ? "Screenshot from 2024-03-0" + std::to_string(i % 9) +
                                            " 12-" + std::to_string(i) + ".png"
                         : i % 10 == 1 ? "Project " + std::to_string(i)
                                       : "notes-" + std::to_string(i) + ".txt";
      entries[identity] = {tessary::Date{1'700'000'000.0 + i * 0.7318},
                           "/home/someone/Desktop/" + name};
    }
    std::ofstream(file_, std::ios::binary) << tessary::encodeDateAddedRecord(entries);
    for (const auto& [identity, entry] : entries) order_.push_back({identity, entry.path});
  }
  ~BenchRecord() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  const std::filesystem::path& file() const { return file_; }
  const std::vector<std::pair<tessary::EntryIdentity, std::string>>& order() const {
    return order_;
  }

 private:
  std::filesystem::path root_;
  std::filesystem::path file_;
  std::vector<std::pair<tessary::EntryIdentity, std::string>> order_;
};

const BenchRecord& recordOf(int n) {
  static std::map<int, std::unique_ptr<BenchRecord>> records;
  auto& record = records[n];
  if (!record) record = std::make_unique<BenchRecord>(n);
  return *record;
}

void BM_ReadFile(benchmark::State& state) {
  const BenchRecord& record = recordOf(static_cast<int>(state.range(0)));
  timeFastestRound(state, [&] {
    benchmark::DoNotOptimize(tessary::readSmallRegularFile(record.file(), std::size_t{1} << 30));
  });
}

void BM_Load(benchmark::State& state) {
  const BenchRecord& record = recordOf(static_cast<int>(state.range(0)));
  timeFastestRound(state, [&] {
    const tessary::DateAddedRecord loaded(record.file());
    if (loaded.size() != record.order().size()) std::abort();
  });
}

void BM_LoadAndPass(benchmark::State& state) {
  const BenchRecord& record = recordOf(static_cast<int>(state.range(0)));
  timeFastestRound(state, [&] {
    tessary::DateAddedRecord loaded(record.file());
    for (const auto& [identity, path] : record.order()) {
      benchmark::DoNotOptimize(loaded.dateAdded(identity, path, tessary::Date{0}));
    }
    loaded.finishPass();
  });
}

BENCHMARK(BM_ReadFile)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadAndPass)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return tessary::bench::runAndReport(
      argc, argv,
      {{"record load/read ratio at 10k", "BM_Load/10000/manual_time",
        "BM_ReadFile/10000/manual_time"},
       {"record load/read ratio at 100k", "BM_Load/100000/manual_time",
        "BM_ReadFile/100000/manual_time"},
       {"record load+pass/read ratio at 10k", "BM_LoadAndPass/10000/manual_time",
        "BM_ReadFile/10000/manual_time"},
       {"record load+pass/read ratio at 100k", "BM_LoadAndPass/100000/manual_time",
        "BM_ReadFile/100000/manual_time"}});
}
