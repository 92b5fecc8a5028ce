// The queue planner: the queue order of desktop items and the icon moves of one arrangement.
// Pure functions of their arguments; any thread.
//
// planPlacements puts the items into queue order without calling precedesInQueue on every
// comparison: it sorts small keys (kind, queue date, input index) and compares names only
// inside runs of items whose kind and date are equal, with each name decoded once. The
// order is the same as a stable sort by precedesInQueue: kind and date decide first, names
// decide ties, and equal items keep their input order.
#include "core/queue_planner.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "core/localized_compare.h"

namespace tessary {
namespace {

struct RankKey {
  Date date;
  std::size_t index = 0;
  bool isVolume = false;
};

bool sameKindAndDate(const RankKey& a, const RankKey& b) {
  return a.isVolume == b.isVolume && a.date == b.date;
}

bool precedesByKindAndDate(const RankKey& a, const RankKey& b) {
  if (a.isVolume != b.isVolume) return !a.isVolume;
  return a.date < b.date;
}

// Orders one run of items of equal kind and date by name, stably.
void orderRunByName(const std::vector<DesktopItem>& items, std::vector<RankKey>::iterator first,
                    std::vector<RankKey>::iterator last) {
  struct Named {
    std::string name;
    RankKey key;
  };
  std::vector<Named> run;
  run.reserve(static_cast<std::size_t>(last - first));
  for (auto it = first; it != last; ++it) {
    run.push_back(Named{items[it->index].url.lastPathComponent(), *it});
  }
  std::stable_sort(run.begin(), run.end(), [](const Named& a, const Named& b) {
    return localizedStandardCompare(a.name, b.name) < 0;
  });
  for (const Named& named : run) *first++ = named.key;
}

// The indices of items in queue order.
std::vector<RankKey> queueOrder(const std::vector<DesktopItem>& items) {
  std::vector<RankKey> keys;
  keys.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    keys.push_back(RankKey{queueDate(items[i]), i, items[i].isVolume});
  }
  std::stable_sort(keys.begin(), keys.end(), precedesByKindAndDate);
  for (auto first = keys.begin(); first != keys.end();) {
    auto last = first + 1;
    while (last != keys.end() && sameKindAndDate(*first, *last)) ++last;
    if (last - first > 1) orderRunByName(items, first, last);
    first = last;
  }
  return keys;
}

// The reported position of each item (by input index), or null; one lookup per item.
std::vector<const Point*> lookUpPositions(const std::vector<DesktopItem>& items,
                                          const PositionMap& currentPositions) {
  std::vector<const Point*> positions;
  positions.reserve(items.size());
  for (const DesktopItem& item : items) {
    const auto found = currentPositions.find(item.url);
    positions.push_back(found == currentPositions.end() ? nullptr : &found->second);
  }
  return positions;
}

std::vector<DesktopPlacement> closeUp(const std::vector<DesktopItem>& items,
                                      const std::vector<RankKey>& order,
                                      const std::vector<const Point*>& positions,
                                      const DesktopGrid& grid) {
  std::vector<DesktopPlacement> placements;
  placements.reserve(order.size());
  std::int64_t rank = 0;
  for (const RankKey& key : order) {
    const Point target = grid.slotPoint(rank++);
    const Point* current = positions[key.index];
    if (current != nullptr && *current == target) continue;
    placements.push_back(DesktopPlacement{items[key.index].url, target});
  }
  return placements;
}

std::vector<DesktopPlacement> fillFreeSlots(const std::vector<DesktopItem>& items,
                                            const std::vector<RankKey>& order,
                                            const std::vector<const Point*>& positions,
                                            const DesktopGrid& grid) {
  std::vector<std::int64_t> occupied;
  std::size_t unplacedCount = 0;
  for (const Point* current : positions) {
    if (current == nullptr) continue;
    if (*current == unplacedPosition) {
      ++unplacedCount;
    } else if (const auto slot = grid.nearestSlot(*current)) {
      occupied.push_back(*slot);
    }
  }
  std::vector<DesktopPlacement> placements;
  if (unplacedCount == 0) return placements;
  std::sort(occupied.begin(), occupied.end());
  occupied.erase(std::unique(occupied.begin(), occupied.end()), occupied.end());

  placements.reserve(unplacedCount);
  auto nextOccupied = occupied.begin();
  std::int64_t cursor = 0;
  for (const RankKey& key : order) {
    const Point* current = positions[key.index];
    if (current == nullptr || !(*current == unplacedPosition)) continue;
    // The occupied slots are sorted and the cursor only grows, so one pass over them skips
    // every occupied slot the cursor meets.
    while (nextOccupied != occupied.end() && *nextOccupied <= cursor) {
      if (*nextOccupied == cursor) ++cursor;
      ++nextOccupied;
    }
    placements.push_back(DesktopPlacement{items[key.index].url, grid.slotPoint(cursor)});
    ++cursor;
  }
  return placements;
}

}  // namespace

Date queueDate(const DesktopItem& item) {
  if (item.dateAdded) return *item.dateAdded;
  if (item.creationDate) return *item.creationDate;
  return Date::distantFuture();
}

bool precedesInQueue(const DesktopItem& a, const DesktopItem& b) {
  if (a.isVolume != b.isVolume) return !a.isVolume;
  const Date dateA = queueDate(a);
  const Date dateB = queueDate(b);
  if (dateA == dateB) {
    return localizedStandardCompare(a.url.lastPathComponent(), b.url.lastPathComponent()) < 0;
  }
  return dateA < dateB;
}

std::vector<DesktopPlacement> planPlacements(const std::vector<DesktopItem>& items,
                                             const PositionMap& currentPositions,
                                             bool fillGaps, const DesktopGrid& grid) {
  if (!grid.isUsable()) throw LayoutError::invalidGrid;
  const std::vector<RankKey> order = queueOrder(items);
  const std::vector<const Point*> positions = lookUpPositions(items, currentPositions);
  return fillGaps ? closeUp(items, order, positions, grid)
                  : fillFreeSlots(items, order, positions, grid);
}

}  // namespace tessary
