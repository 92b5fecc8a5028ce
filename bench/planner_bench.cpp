// Speed of the queue planner in both modes against a plain stable sort of the same items by
// date, for 1k to 1M desktop items with distinct dates in shuffled order, each with a
// reported position (on a random slot, so nearly all move; one in twenty unplaced).
//
// Prints "planner/sort ratio at 100k" (close-up planning over the sort) and
// "planner scaling 1M/100k" (close-up planning of 1M items over 100k); then, at 100k, the
// same ratio for every other order (against a plain stable sort by the queue's order of that
// key), for the date order on a grid of another flow, and in both modes with one slot in a
// hundred held (pinned or excluded icons standing on them).
#include <algorithm>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_ratios.h"
#include "core/desktop_grid.h"
#include "core/queue_planner.h"

namespace tessary {
namespace {

struct Fixture {
  std::vector<DesktopItem> items;
  PositionMap positions;
};

const DesktopGrid kGrid{{1360, 105}, 6, 130, 112};
const DesktopGrid kRowsFromBottomLeft = [] {
  DesktopGrid grid = kGrid;
  grid.columns = 10;
  grid.flow = QueueFlow::leftBottomRightThenUp;
  return grid;
}();

std::string realisticName(std::size_t i, std::mt19937_64& random) {
  static const char* const kStems[] = {"Screenshot 2024-05-17 at 10.",
                                       "Invoice ",
                                       "Projektplan Entwurf ",
                                       "IMG_",
                                       "Meeting notes (draft) ",
                                       "\xE6\x8A\xA5\xE5\x91\x8A "};
  static const char* const kExtensions[] = {".png", ".pdf", ".docx", ".jpg", ".txt", ""};
  return std::string(kStems[random() % 6]) + std::to_string(i) + kExtensions[random() % 6];
}

// The items come in an order unrelated to their dates, as a directory listing does. Like the
// inventory (and the coordinator's copy of the candidates), each item is built in that input
// order, and the positions are reported for the URLs in that order, so the heap holds them in
// input order too.
Fixture makeFixture(std::size_t count) {
  std::mt19937_64 random(20240517);
  std::vector<std::size_t> dateRank(count);
  std::iota(dateRank.begin(), dateRank.end(), 0);
  std::shuffle(dateRank.begin(), dateRank.end(), random);
  std::vector<std::int64_t> slots(count);
  std::iota(slots.begin(), slots.end(), 0);
  std::shuffle(slots.begin(), slots.end(), random);

  Fixture fixture;
  fixture.items.reserve(count);
  fixture.positions.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const auto rank = static_cast<double>(dateRank[i]);
    const bool isDirectory = random() % 10 == 0;
    std::optional<std::uint64_t> size;
    if (!isDirectory) size = random() % 5'000'000;
    fixture.items.push_back(DesktopItem{
        URL::fileURL("/home/ada/Desktop/" + realisticName(dateRank[i], random)),
        Date{1.6e9 + rank * 61.25}, Date{1.5e9 + rank}, std::nullopt, false, isDirectory,
        Date{1.55e9 + static_cast<double>(random() % 1'000'000)}, size});
  }
  for (std::size_t i = 0; i < count; ++i) {
    const Point position = i % 20 == 0 ? unplacedPosition : kGrid.slotPoint(slots[i]);
    fixture.positions.emplace(fixture.items[i].url, position);
  }
  return fixture;
}

const Fixture& fixtureOf(std::size_t count) {
  static std::map<std::size_t, Fixture> fixtures;
  auto found = fixtures.find(count);
  if (found == fixtures.end()) found = fixtures.emplace(count, makeFixture(count)).first;
  return found->second;
}

// One slot in a hundred among the first count, in shuffled order, as the held icons'
// positions come.
std::vector<std::int64_t> heldSlots(std::size_t count) {
  std::mt19937_64 random(20240518);
  std::vector<std::int64_t> slots;
  for (std::size_t slot = 0; slot < count; slot += 100) {
    slots.push_back(static_cast<std::int64_t>(slot + random() % 100));
  }
  std::shuffle(slots.begin(), slots.end(), random);
  return slots;
}

void plan(benchmark::State& state, bool fillGaps, SortKey key = SortKey::dateAdded,
          const DesktopGrid& grid = kGrid, bool withHeld = false) {
  const Fixture& fixture = fixtureOf(static_cast<std::size_t>(state.range(0)));
  const NameCollation names = userNameCollation();
  const std::vector<std::int64_t> held =
      withHeld ? heldSlots(static_cast<std::size_t>(state.range(0))) : std::vector<std::int64_t>{};
  for (auto _ : state) {
    std::vector<DesktopPlacement> placements =
        planPlacements(fixture.items, fixture.positions, fillGaps, grid, names, key, held);
    benchmark::DoNotOptimize(placements.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_PlanCloseUp(benchmark::State& state) { plan(state, true); }
void BM_PlanKeepGaps(benchmark::State& state) { plan(state, false); }

void BM_SortByDate(benchmark::State& state) {
  const Fixture& fixture = fixtureOf(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<DesktopItem> items = fixture.items;
    state.ResumeTiming();
    std::stable_sort(items.begin(), items.end(), [](const DesktopItem& a, const DesktopItem& b) {
      return queueDate(a) < queueDate(b);
    });
    benchmark::DoNotOptimize(items.data());
    state.PauseTiming();
    items = {};
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_PlanCloseUpOtherFlow(benchmark::State& state) {
  plan(state, true, SortKey::dateAdded, kRowsFromBottomLeft);
}
void BM_PlanCloseUpHeld(benchmark::State& state) {
  plan(state, true, SortKey::dateAdded, kGrid, true);
}
void BM_PlanKeepGapsHeld(benchmark::State& state) {
  plan(state, false, SortKey::dateAdded, kGrid, true);
}
void BM_PlanCloseUpByName(benchmark::State& state) { plan(state, true, SortKey::name); }
void BM_PlanCloseUpByKind(benchmark::State& state) { plan(state, true, SortKey::kind); }
void BM_PlanCloseUpByDateModified(benchmark::State& state) {
  plan(state, true, SortKey::dateModified);
}
void BM_PlanCloseUpBySize(benchmark::State& state) { plan(state, true, SortKey::size); }

// A plain stable sort of a copy of the items by the order of key (the copy not timed).
void sortBy(benchmark::State& state, SortKey key) {
  const Fixture& fixture = fixtureOf(static_cast<std::size_t>(state.range(0)));
  const QueueOrder less(userNameCollation(), key);
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<DesktopItem> items = fixture.items;
    state.ResumeTiming();
    std::stable_sort(items.begin(), items.end(), less);
    benchmark::DoNotOptimize(items.data());
    state.PauseTiming();
    items = {};
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_SortByName(benchmark::State& state) { sortBy(state, SortKey::name); }
void BM_SortByKind(benchmark::State& state) { sortBy(state, SortKey::kind); }
void BM_SortByDateModified(benchmark::State& state) {
  sortBy(state, SortKey::dateModified);
}
void BM_SortBySize(benchmark::State& state) { sortBy(state, SortKey::size); }

// At least a second each, so that the 1M runs average several iterations.
BENCHMARK(BM_PlanCloseUp)->RangeMultiplier(10)->Range(1000, 1000000)->MinTime(1.0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlanKeepGaps)->RangeMultiplier(10)->Range(1000, 1000000)->MinTime(1.0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortByDate)->RangeMultiplier(10)->Range(1000, 1000000)->MinTime(1.0)
    ->Unit(benchmark::kMillisecond);
// The other orders and flow at 100k only.
BENCHMARK(BM_PlanCloseUpOtherFlow)->Arg(100000)->MinTime(1.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlanCloseUpHeld)->Arg(100000)->MinTime(1.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlanKeepGapsHeld)->Arg(100000)->MinTime(1.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlanCloseUpByName)->Arg(100000)->MinTime(1.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortByName)->Arg(100000)->MinTime(1.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlanCloseUpByKind)->Arg(100000)->MinTime(1.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortByKind)->Arg(100000)->MinTime(1.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlanCloseUpByDateModified)->Arg(100000)->MinTime(1.0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortByDateModified)->Arg(100000)->MinTime(1.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlanCloseUpBySize)->Arg(100000)->MinTime(1.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortBySize)->Arg(100000)->MinTime(1.0)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tessary

int main(int argc, char** argv) {
  return tessary::bench::runAndReport(
      argc, argv,
      {{"planner/sort ratio at 100k", "BM_PlanCloseUp/100000/min_time:1.000",
        "BM_SortByDate/100000/min_time:1.000"},
       {"planner scaling 1M/100k", "BM_PlanCloseUp/1000000/min_time:1.000",
        "BM_PlanCloseUp/100000/min_time:1.000"},
       {"planner/sort ratio at 100k, rows from the bottom left",
        "BM_PlanCloseUpOtherFlow/100000/min_time:1.000", "BM_SortByDate/100000/min_time:1.000"},
       {"planner/sort ratio at 100k, one slot in a hundred held",
        "BM_PlanCloseUpHeld/100000/min_time:1.000", "BM_SortByDate/100000/min_time:1.000"},
       {"planner/sort ratio at 100k keeping gaps, one slot in a hundred held",
        "BM_PlanKeepGapsHeld/100000/min_time:1.000", "BM_SortByDate/100000/min_time:1.000"},
       {"planner/sort ratio at 100k by name", "BM_PlanCloseUpByName/100000/min_time:1.000",
        "BM_SortByName/100000/min_time:1.000"},
       {"planner/sort ratio at 100k by kind", "BM_PlanCloseUpByKind/100000/min_time:1.000",
        "BM_SortByKind/100000/min_time:1.000"},
       {"planner/sort ratio at 100k by date modified",
        "BM_PlanCloseUpByDateModified/100000/min_time:1.000",
        "BM_SortByDateModified/100000/min_time:1.000"},
       {"planner/sort ratio at 100k by size", "BM_PlanCloseUpBySize/100000/min_time:1.000",
        "BM_SortBySize/100000/min_time:1.000"}});
}
