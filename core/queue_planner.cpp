// The queue planner: the queue order of desktop items and the icon moves of one arrangement.
// Pure functions of their arguments; any thread.
//
// planPlacements puts the items into queue order without calling precedesInQueue on every
// comparison: it sorts small keys (kind, queue date, input index) and compares names only
// inside runs of items whose kind and date are equal, by their collation keys, each made once. The
// order is the same as a stable sort by precedesInQueue: kind and date decide first, names
// decide ties, and equal items keep their input order.
#include "core/queue_planner.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

#include "core/localized_compare.h"

namespace tessary {
namespace {

// 16 bytes, so that a million of them sort within the caches as far as possible.
struct RankKey {
  Date date;
  std::uint32_t index = 0;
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
    std::string sortKey;
    RankKey key;
  };
  std::vector<Named> run;
  run.reserve(static_cast<std::size_t>(last - first));
  for (auto it = first; it != last; ++it) {
    run.push_back(Named{localizedSortKey(items[it->index].url.lastPathComponent()), *it});
  }
  std::stable_sort(run.begin(), run.end(),
                   [](const Named& a, const Named& b) { return a.sortKey < b.sortKey; });
  for (const Named& named : run) *first++ = named.key;
}

// The reported position of one item, looked up once and kept by queue rank.
struct Reported {
  Point position;
  bool present = false;
};

std::vector<RankKey> rankKeys(const std::vector<DesktopItem>& items) {
  // Like the allocation failure it would come with long before, not a planning outcome.
  if (items.size() > std::numeric_limits<std::uint32_t>::max()) {
    throw std::length_error("more desktop items than the planner indexes");
  }
  std::vector<RankKey> keys;
  keys.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    keys.push_back(RankKey{queueDate(items[i]), static_cast<std::uint32_t>(i), items[i].isVolume});
  }
  return keys;
}

// The reported position of every item, by queue rank. Looked up in input order, the order
// the map's entries were most likely made in, and read afterwards in queue order: each pass
// over memory in the order it lies.
std::vector<Reported> lookUpReported(const std::vector<DesktopItem>& items,
                                     const std::vector<RankKey>& order,
                                     const PositionMap& currentPositions) {
  std::vector<Reported> reported(items.size());
  if (currentPositions.empty()) return reported;
  std::vector<std::uint32_t> rankOf(items.size());
  for (std::size_t rank = 0; rank < order.size(); ++rank) {
    rankOf[order[rank].index] = static_cast<std::uint32_t>(rank);
  }
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto found = currentPositions.find(items[i].url);
    if (found != currentPositions.end()) reported[rankOf[i]] = Reported{found->second, true};
  }
  return reported;
}

// Puts the keys into queue order.
void sortIntoQueueOrder(const std::vector<DesktopItem>& items, std::vector<RankKey>& keys) {
  std::stable_sort(keys.begin(), keys.end(), precedesByKindAndDate);
  for (auto first = keys.begin(); first != keys.end();) {
    auto last = first + 1;
    while (last != keys.end() && sameKindAndDate(*first, *last)) ++last;
    if (last - first > 1) orderRunByName(items, first, last);
    first = last;
  }
}

std::vector<DesktopPlacement> closeUp(const std::vector<DesktopItem>& items,
                                      const std::vector<RankKey>& order,
                                      const std::vector<Reported>& reported,
                                      const DesktopGrid& grid) {
  // First which items move, in queue order, from the small keys alone: each moving item's
  // place among the placements.
  constexpr std::uint32_t kStays = std::numeric_limits<std::uint32_t>::max();
  std::vector<std::uint32_t> placementOf(items.size(), kStays);
  std::uint32_t moving = 0;
  for (std::size_t rank = 0; rank < order.size(); ++rank) {
    const Reported& current = reported[rank];
    const Point target = grid.slotPoint(static_cast<std::int64_t>(rank));
    if (current.present && grid.showsAt(current.position, target)) continue;
    placementOf[order[rank].index] = moving++;
  }
  std::vector<Point> targets(moving);
  for (std::size_t rank = 0; rank < order.size(); ++rank) {
    const std::uint32_t placement = placementOf[order[rank].index];
    if (placement != kStays) targets[placement] = grid.slotPoint(static_cast<std::int64_t>(rank));
  }
  // Then the URLs, copied in input order: the order their texts were made in, so that each
  // copy's reference count is next to the last one's. Copied in queue order, nearly every
  // copy missed the caches (a close-up plan of 100,000 items took 2.3 times a plain sort).
  std::vector<DesktopPlacement> placements;
  if (moving == 0) return placements;
  std::size_t firstMoving = 0;
  while (placementOf[firstMoving] == kStays) ++firstMoving;
  placements.assign(moving, DesktopPlacement{items[firstMoving].url, {}});
  for (std::size_t index = 0; index < items.size(); ++index) {
    const std::uint32_t placement = placementOf[index];
    if (placement != kStays) placements[placement] = DesktopPlacement{items[index].url, targets[placement]};
  }
  return placements;
}

std::vector<DesktopPlacement> fillFreeSlots(const std::vector<DesktopItem>& items,
                                            const std::vector<RankKey>& order,
                                            const std::vector<Reported>& reported,
                                            const DesktopGrid& grid) {
  std::vector<std::int64_t> occupied;
  std::size_t unplacedCount = 0;
  for (const Reported& current : reported) {
    if (!current.present) continue;
    if (current.position == unplacedPosition) {
      ++unplacedCount;
    } else if (const auto slot = grid.nearestSlot(current.position)) {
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
  for (std::size_t rank = 0; rank < order.size(); ++rank) {
    const Reported& current = reported[rank];
    if (!current.present || !(current.position == unplacedPosition)) continue;
    // The occupied slots are sorted and the cursor only grows, so one pass over them skips
    // every occupied slot the cursor meets.
    while (nextOccupied != occupied.end() && *nextOccupied <= cursor) {
      if (*nextOccupied == cursor) ++cursor;
      ++nextOccupied;
    }
    placements.push_back(DesktopPlacement{items[order[rank].index].url, grid.slotPoint(cursor)});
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
  std::vector<RankKey> order = rankKeys(items);
  sortIntoQueueOrder(items, order);
  const std::vector<Reported> reported = lookUpReported(items, order, currentPositions);
  return fillGaps ? closeUp(items, order, reported, grid)
                  : fillFreeSlots(items, order, reported, grid);
}

}  // namespace tessary
