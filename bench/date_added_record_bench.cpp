// The date-added record of 10,000 and 100,000 entries (with paths like a real Desktop's:
// spaces, accents, folders) in its database:
//   BM_WriteWhole:    a new record's first pass, every row written (the ratio's baseline);
//   BM_Load:          the record read from its database and dropped again;
//   BM_LoadAndPass:   what one arrangement does with it: load, one look-up per entry, the
//                     pass closed with nothing changed (no write);
//   BM_OneNewEntry:   a pass of a loaded record that meets one new entry (and no longer the
//                     one new the round before): only those rows are written.
//
// Each iteration runs its work a few times and counts the fastest round, so that other work
// on the machine does not decide the ratio.
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/testing/temporary_directory.h"
#include "bench/bench_ratios.h"
#include "bench/fastest_round.h"
#include "desktop/date_added_record.h"

namespace {

using tessary::bench::timeFastestRound;

// A record database of n entries in a temporary folder (removed at exit), and its entries.
class BenchRecord {
 public:
  explicit BenchRecord(int n) {
    file_ = root_ / "date-added.db";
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
      order_.push_back({identity, "/home/someone/Desktop/" + name});
    }
    writeWhole(file_);
  }
  const std::filesystem::path& root() const { return root_; }
  const std::filesystem::path& file() const { return file_; }
  const std::vector<std::pair<tessary::EntryIdentity, std::string>>& order() const {
    return order_;
  }

  // A new record at file, every entry met in one pass and written.
  void writeWhole(const std::filesystem::path& file) const {
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file.string() + suffix);
    tessary::DateAddedRecord record(file);
    for (const auto& [identity, path] : order_) {
      benchmark::DoNotOptimize(record.dateAdded(identity, path, tessary::Date{1'700'000'000}));
    }
    record.finishPass();
    if (record.rowsWritten() != order_.size()) std::abort();
  }

 private:
  tessary::testing::TemporaryDirectory temporary_;  // removed when the value goes
  std::filesystem::path root_ = temporary_.path();
  std::filesystem::path file_;
  std::vector<std::pair<tessary::EntryIdentity, std::string>> order_;
};

const BenchRecord& recordOf(int n) {
  static std::map<int, std::unique_ptr<BenchRecord>> records;
  auto& record = records[n];
  if (!record) record = std::make_unique<BenchRecord>(n);
  return *record;
}

void BM_WriteWhole(benchmark::State& state) {
  const BenchRecord& record = recordOf(static_cast<int>(state.range(0)));
  const std::filesystem::path file = record.root() / "whole.db";
  timeFastestRound(state, [&] { record.writeWhole(file); });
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
    if (loaded.rowsWritten() != 0) std::abort();
  });
}

void BM_OneNewEntry(benchmark::State& state) {
  const BenchRecord& record = recordOf(static_cast<int>(state.range(0)));
  tessary::DateAddedRecord loaded(record.file());
  std::uint64_t fresh = 1;
  timeFastestRound(state, [&] {
    for (const auto& [identity, path] : record.order()) {
      benchmark::DoNotOptimize(loaded.dateAdded(identity, path, tessary::Date{0}));
    }
    const tessary::EntryIdentity identity{2050, fresh, std::nullopt};
    loaded.dateAdded(identity, "/home/someone/Desktop/new " + std::to_string(fresh),
                     tessary::Date{1'800'000'000});
    ++fresh;
    loaded.finishPass();
  });
}

BENCHMARK(BM_WriteWhole)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadAndPass)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneNewEntry)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return tessary::bench::runAndReport(
      argc, argv,
      {{"record one new entry/whole write ratio at 10k", "BM_OneNewEntry/10000/manual_time",
        "BM_WriteWhole/10000/manual_time"},
       {"record one new entry/whole write ratio at 100k", "BM_OneNewEntry/100000/manual_time",
        "BM_WriteWhole/100000/manual_time"},
       {"record load+pass/whole write ratio at 10k", "BM_LoadAndPass/10000/manual_time",
        "BM_WriteWhole/10000/manual_time"}});
}
