// The queue planner: the queue order of desktop items and the icon moves of one arrangement.
// Pure functions of their arguments; any thread.
//
// planPlacements puts the items into queue order without calling the order on every
// comparison: it sorts small keys (disk or file, one number that the sort key ranks by,
// input index) and compares names only inside runs of items whose keys are equal, by their
// collation keys, each made once. The order is the same as a stable sort by QueueOrder: the
// keys decide first, names decide ties, and equal items keep their input order. For the kind
// order the number is the rank of the item's type among the distinct types of the items.
#include "core/queue_planner.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "core/localized_compare.h"

namespace tessary {
namespace {

// 16 bytes, so that a million of them sort within the caches as far as possible.
struct RankKey {
  double primary = 0;  // what the sort key ranks by, before the name
  std::uint32_t index = 0;
  bool isVolume = false;
};

bool sameRank(const RankKey& a, const RankKey& b) {
  return a.isVolume == b.isVolume && a.primary == b.primary;
}

bool precedesByRank(const RankKey& a, const RankKey& b) {
  if (a.isVolume != b.isVolume) return !a.isVolume;
  return a.primary < b.primary;
}

constexpr double kLast = std::numeric_limits<double>::max();

// What key ranks an item by, before its name; the kind order has its own ranks.
double rankOf(const DesktopItem& item, SortKey key) {
  switch (key) {
    case SortKey::dateAdded: return queueDate(item).secondsSince1970;
    case SortKey::name:
    case SortKey::kind: return 0;
    case SortKey::dateModified:
      return item.modificationDate ? item.modificationDate->secondsSince1970 : kLast;
    case SortKey::size:
      if (item.isDirectory) return -1;
      return item.size ? static_cast<double>(*item.size) : kLast;
  }
  return 0;
}

// The rank of each item's type, by input index: folders -1, files by their extension under
// the localized comparison (extensions that compare equal share a rank). The distinct
// extensions are few, so each is compared only with the others.
std::vector<double> kindRanks(const std::vector<DesktopItem>& items, const NameCollation& names) {
  std::unordered_map<std::string, double> rankOfExtension;
  std::vector<std::string> itemNames(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].isDirectory) continue;
    itemNames[i] = items[i].url.lastPathComponent();
    rankOfExtension.emplace(std::string(nameExtension(itemNames[i])), 0);
  }
  std::vector<std::string> extensions;
  extensions.reserve(rankOfExtension.size());
  for (const auto& [extension, rank] : rankOfExtension) extensions.push_back(extension);
  std::sort(extensions.begin(), extensions.end(),
            [&names](const std::string& a, const std::string& b) { return names.compare(a, b) < 0; });
  double rank = 0;
  for (std::size_t i = 0; i < extensions.size(); ++i) {
    if (i > 0 && names.compare(extensions[i - 1], extensions[i]) != 0) ++rank;
    rankOfExtension[extensions[i]] = rank;
  }
  std::vector<double> ranks(items.size(), -1);
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!items[i].isDirectory) ranks[i] = rankOfExtension.at(std::string(nameExtension(itemNames[i])));
  }
  return ranks;
}

// Orders one run of items of equal rank by name, stably.
void orderRunByName(const std::vector<DesktopItem>& items, const NameCollation& names,
                    std::vector<RankKey>::iterator first, std::vector<RankKey>::iterator last) {
  struct Named {
    std::string sortKey;
    RankKey key;
  };
  std::vector<Named> run;
  run.reserve(static_cast<std::size_t>(last - first));
  for (auto it = first; it != last; ++it) {
    run.push_back(Named{names.sortKey(items[it->index].url.lastPathComponent()), *it});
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

std::vector<RankKey> rankKeys(const std::vector<DesktopItem>& items, const NameCollation& names,
                              SortKey key) {
  // Like the allocation failure it would come with long before, not a planning outcome.
  if (items.size() > std::numeric_limits<std::uint32_t>::max()) {
    throw std::length_error("more desktop items than the planner indexes");
  }
  const std::vector<double> kinds = key == SortKey::kind ? kindRanks(items, names) : std::vector<double>{};
  std::vector<RankKey> keys;
  keys.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    const double primary = key == SortKey::kind ? kinds[i] : rankOf(items[i], key);
    keys.push_back(RankKey{primary, static_cast<std::uint32_t>(i), items[i].isVolume});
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
void sortIntoQueueOrder(const std::vector<DesktopItem>& items, const NameCollation& names,
                        std::vector<RankKey>& keys) {
  std::stable_sort(keys.begin(), keys.end(), precedesByRank);
  for (auto first = keys.begin(); first != keys.end();) {
    auto last = first + 1;
    while (last != keys.end() && sameRank(*first, *last)) ++last;
    if (last - first > 1) orderRunByName(items, names, first, last);
    first = last;
  }
}

// The slot of each queue rank: the slots in order, without the held ones (sorted, unique).
// Empty when nothing is held, so that each rank's slot is the rank itself.
std::vector<std::int64_t> slotsOfRanks(std::size_t count, const std::vector<std::int64_t>& held) {
  std::vector<std::int64_t> slots;
  if (held.empty()) return slots;
  slots.reserve(count);
  auto nextHeld = held.begin();
  for (std::int64_t slot = 0; slots.size() < count; ++slot) {
    while (nextHeld != held.end() && *nextHeld < slot) ++nextHeld;
    if (nextHeld != held.end() && *nextHeld == slot) continue;
    slots.push_back(slot);
  }
  return slots;
}

std::vector<DesktopPlacement> closeUp(const std::vector<DesktopItem>& items,
                                      const std::vector<RankKey>& order,
                                      const std::vector<Reported>& reported,
                                      const DesktopGrid& grid,
                                      const std::vector<std::int64_t>& held) {
  const std::vector<std::int64_t> slots = slotsOfRanks(order.size(), held);
  const auto slotOf = [&](std::size_t rank) {
    return slots.empty() ? static_cast<std::int64_t>(rank) : slots[rank];
  };
  // First which items move, in queue order, from the small keys alone: each moving item's
  // place among the placements.
  constexpr std::uint32_t kStays = std::numeric_limits<std::uint32_t>::max();
  std::vector<std::uint32_t> placementOf(items.size(), kStays);
  std::vector<Point> targets;  // by placement
  for (std::size_t rank = 0; rank < order.size(); ++rank) {
    const Reported& current = reported[rank];
    const Point target = grid.slotPoint(slotOf(rank));
    if (current.present && grid.showsAt(current.position, target)) continue;
    placementOf[order[rank].index] = static_cast<std::uint32_t>(targets.size());
    targets.push_back(target);
  }
  // Then the URLs, copied in input order: the order their texts were made in, so that each
  // copy's reference count is next to the last one's. Copied in queue order, nearly every
  // copy missed the caches (a close-up plan of 100,000 items took 2.3 times a plain sort).
  std::vector<DesktopPlacement> placements;
  if (targets.empty()) return placements;
  std::size_t firstMoving = 0;
  while (placementOf[firstMoving] == kStays) ++firstMoving;
  placements.assign(targets.size(), DesktopPlacement{items[firstMoving].url, {}});
  for (std::size_t index = 0; index < items.size(); ++index) {
    const std::uint32_t placement = placementOf[index];
    if (placement != kStays) placements[placement] = DesktopPlacement{items[index].url, targets[placement]};
  }
  return placements;
}

std::vector<DesktopPlacement> fillFreeSlots(const std::vector<DesktopItem>& items,
                                            const std::vector<RankKey>& order,
                                            const std::vector<Reported>& reported,
                                            const DesktopGrid& grid,
                                            const std::vector<std::int64_t>& held) {
  std::vector<std::int64_t> occupied = held;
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

std::string_view nameExtension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

bool QueueOrder::operator()(const DesktopItem& a, const DesktopItem& b) const {
  if (a.isVolume != b.isVolume) return !a.isVolume;
  if (key_ != SortKey::kind) {
    const double rankA = rankOf(a, key_);
    const double rankB = rankOf(b, key_);
    if (rankA != rankB) return rankA < rankB;
    return names_.compare(a.url.lastPathComponent(), b.url.lastPathComponent()) < 0;
  }
  if (a.isDirectory != b.isDirectory) return a.isDirectory;
  const std::string nameA = a.url.lastPathComponent();
  const std::string nameB = b.url.lastPathComponent();
  if (!a.isDirectory) {
    const int byType = names_.compare(nameExtension(nameA), nameExtension(nameB));
    if (byType != 0) return byType < 0;
  }
  return names_.compare(nameA, nameB) < 0;
}

std::vector<DesktopPlacement> planPlacements(const std::vector<DesktopItem>& items,
                                             const PositionMap& currentPositions,
                                             bool fillGaps, const DesktopGrid& grid,
                                             const NameCollation& names, SortKey key,
                                             std::vector<std::int64_t> heldSlots) {
  if (!grid.isUsable()) throw LayoutError::invalidGrid;
  std::vector<RankKey> order = rankKeys(items, names, key);
  sortIntoQueueOrder(items, names, order);
  const std::vector<Reported> reported = lookUpReported(items, order, currentPositions);
  std::sort(heldSlots.begin(), heldSlots.end());
  heldSlots.erase(std::unique(heldSlots.begin(), heldSlots.end()), heldSlots.end());
  std::erase_if(heldSlots, [](std::int64_t slot) { return slot < 0; });
  return fillGaps ? closeUp(items, order, reported, grid, heldSlots)
                  : fillFreeSlots(items, order, reported, grid, heldSlots);
}

}  // namespace tessary
