// The layout coordinator: one arrangement or one restore from end to end, through the
// inventory, the positioning and the snapshot store it is given. Runs on the calling thread
// and blocks while the seams work; it takes no lock, so callers keep runs from overlapping.
//
// The file-existence test of a restore is the only input or output of the layout engine.
#include "core/layout_coordinator.h"

#include <sys/stat.h>

#include <algorithm>
#include <iterator>

namespace tessary {

bool fileExistsAtPath(const std::string& path) {
  // A path with a NUL byte would name a shorter path to the system; it names nothing.
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

namespace {

// Whether the icons of placements stand where currentPositions says they stood before, as
// the desktop reports them now; false when it cannot report them.
bool nothingMoved(DesktopPositioning& positioning,
                  const std::vector<DesktopPlacement>& placements,
                  const PositionMap& currentPositions) {
  std::vector<URL> urls;
  urls.reserve(placements.size());
  for (const DesktopPlacement& placement : placements) urls.push_back(placement.url);
  PositionMap now;
  try {
    now = positioning.currentPositions(urls);
  } catch (...) {
    return false;
  }
  for (const URL& url : urls) {
    const auto before = currentPositions.find(url);
    const auto after = now.find(url);
    if ((before == currentPositions.end()) != (after == now.end())) return false;
    if (after != now.end() && !(after->second == before->second)) return false;
  }
  return true;
}

}  // namespace

namespace {

constexpr std::size_t kNoQueue = static_cast<std::size_t>(-1);

// The queue (0 the primary display's, i + 1 that of others[i]) an icon at position takes
// part in, or kNoQueue; as displayQueues says.
std::size_t queueAt(Point position, const Rect& primaryBounds, const DesktopGrid& grid,
                    const std::vector<OtherDisplay>& others, bool offDisplayJoinsPrimary) {
  if (position == unplacedPosition || primaryBounds.contains(position)) return 0;
  for (std::size_t i = 0; i < others.size(); ++i) {
    if (others[i].bounds.contains(position)) return others[i].grid ? i + 1 : kNoQueue;
  }
  // On no display: the slots past the edges run on out there.
  if (grid.isSlotPoint(position)) return 0;
  for (std::size_t i = 0; i < others.size(); ++i) {
    if (others[i].grid && others[i].grid->isSlotPoint(position)) return i + 1;
  }
  return offDisplayJoinsPrimary ? 0 : kNoQueue;
}

}  // namespace

std::vector<std::int64_t> heldSlotsOf(const std::vector<DesktopItem>& held,
                                      const PositionMap& currentPositions, const DesktopGrid& grid) {
  std::vector<std::int64_t> slots;
  for (const DesktopItem& item : held) {
    const auto found = currentPositions.find(item.url);
    if (found == currentPositions.end() || found->second == unplacedPosition) continue;
    if (const std::optional<std::int64_t> slot = grid.nearestSlot(found->second)) {
      slots.push_back(*slot);
    }
  }
  return slots;
}

bool isCandidate(const DesktopItem& item, const PositionMap& currentPositions,
                 const Rect& primaryBounds, const DesktopGrid& grid,
                 const std::vector<OtherDisplay>& otherDisplays) {
  const auto found = currentPositions.find(item.url);
  if (found == currentPositions.end()) return false;
  std::vector<OtherDisplay> withoutQueues;
  withoutQueues.reserve(otherDisplays.size());
  for (const OtherDisplay& display : otherDisplays) withoutQueues.push_back({display.bounds});
  return queueAt(found->second, primaryBounds, grid, withoutQueues, false) == 0;
}

std::vector<DisplayQueue> displayQueues(const std::vector<DesktopItem>& items,
                                        const PositionMap& currentPositions,
                                        const Rect& primaryBounds, const DesktopGrid& grid,
                                        const std::vector<OtherDisplay>& others,
                                        bool offDisplayJoinsPrimary) {
  std::vector<DisplayQueue> queues{DisplayQueue{grid, {}}};
  // The queue of others[i], or none.
  std::vector<std::size_t> queueOfDisplay;
  for (const OtherDisplay& display : others) {
    queueOfDisplay.push_back(display.grid ? queues.size() : kNoQueue);
    if (display.grid) queues.push_back(DisplayQueue{*display.grid, {}});
  }
  for (const DesktopItem& item : items) {
    const auto found = currentPositions.find(item.url);
    if (found == currentPositions.end()) continue;
    const std::size_t at =
        queueAt(found->second, primaryBounds, grid, others, offDisplayJoinsPrimary);
    if (at == kNoQueue) continue;
    const std::size_t queue = at == 0 ? 0 : queueOfDisplay[at - 1];
    queues[queue].items.push_back(item);
  }
  return queues;
}

std::vector<OtherDisplay> otherDisplaysOf(const std::vector<Screen>& screens,
                                          DisplayQueues queues, double gridSpacing,
                                          double columnSpacing, QueueFlow flow) {
  std::vector<OtherDisplay> others;
  for (std::size_t i = 1; i < screens.size(); ++i) {
    const Rect& primaryFrame = screens.front().frame;
    OtherDisplay display{desktopRectOf(screens[i].frame, primaryFrame)};
    if (queues == DisplayQueues::each) {
      try {
        display.grid =
            makeDisplayGrid(screens[i], primaryFrame, gridSpacing, columnSpacing, flow);
      } catch (LayoutError) {
        // Too small for a slot: its icons stay where they are.
      }
    }
    others.push_back(std::move(display));
  }
  return others;
}

ArrangementOutcome LayoutCoordinator::arrange(bool fillGaps) const {
  if (!isFinderLayoutConfirmed) throw LayoutCoordinatorError::finderLayoutConfirmationRequired;
  if (layoutToPutBack) {
    // A pin or an exclusion made since the layout was kept leaves its item where it stands.
    PositionMap layout = *layoutToPutBack;
    std::erase_if(layout, [&](const auto& entry) { return held.holds(entry.first); });
    restoreLayout(layout);
  }

  ArrangementOutcome outcome;
  std::vector<DesktopItem> items = inventory();
  if (isPlaceable) {
    std::erase_if(items, [&](const DesktopItem& item) {
      if (isPlaceable(item.url)) return false;
      outcome.leftOut.push_back(item.url);
      return true;
    });
  }
  std::vector<URL> urls;
  urls.reserve(items.size());
  for (const DesktopItem& item : items) urls.push_back(item.url);
  const PositionMap currentPositions = positioning->currentPositions(urls);

  // The held items hold the slots they stand on in the queue of their display, and take part
  // in none.
  std::vector<DesktopItem> heldItems;
  if (!held.empty()) {
    std::erase_if(items, [&](const DesktopItem& item) {
      if (!held.holds(item)) return false;
      heldItems.push_back(item);
      return true;
    });
  }
  const std::vector<DisplayQueue> queues = displayQueues(
      items, currentPositions, primaryBounds, grid, otherDisplays, offDisplayJoinsPrimary);
  const std::vector<DisplayQueue> heldQueues = displayQueues(
      heldItems, currentPositions, primaryBounds, grid, otherDisplays, offDisplayJoinsPrimary);
  std::vector<DesktopPlacement> placements;
  for (std::size_t i = 0; i < queues.size(); ++i) {
    const DisplayQueue& queue = queues[i];
    std::vector<DesktopPlacement> moves =
        planPlacements(queue.items, currentPositions, fillGaps, queue.grid, names, sortKey,
                       heldSlotsOf(heldQueues[i].items, currentPositions, queue.grid));
    placements.insert(placements.end(), std::make_move_iterator(moves.begin()),
                      std::make_move_iterator(moves.end()));
  }
  for (const DisplayQueue& queue : queues) {
    for (const DesktopItem& candidate : queue.items) {
      const Point position = currentPositions.at(candidate.url);
      if (position != unplacedPosition) outcome.arranged.emplace(candidate.url, position);
    }
  }
  for (const DesktopPlacement& placement : placements) {
    outcome.arranged.insert_or_assign(placement.url, placement.position);
  }
  if (placements.empty()) return outcome;

  // Saved before anything moves, so that a restore after a partial move returns the icons to
  // where they stood before this arrangement. A move that failed before any icon moved
  // leaves the snapshot it replaced, which still undoes the last arrangement.
  PositionMap snapshot;
  for (const DisplayQueue& queue : queues) {
    for (const DesktopItem& candidate : queue.items) {
      const Point position = currentPositions.at(candidate.url);
      if (!(position == unplacedPosition)) snapshot.emplace(candidate.url, position);
    }
  }
  snapshots->saveSnapshot(snapshot);
  try {
    positioning->applyPlacements(placements);
  } catch (...) {
    if (nothingMoved(*positioning, placements, currentPositions)) snapshots->revertLastSave();
    throw;
  }
  return outcome;
}

void LayoutCoordinator::restoreLastLayout() const {
  const std::optional<PositionMap> snapshot = snapshots->loadSnapshot();
  if (!snapshot) return;
  restoreLayout(*snapshot);
}

void LayoutCoordinator::restoreLayout(const PositionMap& layout) const {
  std::vector<DesktopPlacement> placements;
  for (const auto& [url, position] : layout) {
    // Only a file URL names something on the desktop; its path alone is what stat sees.
    if (url.isFileURL() && fileExists(url.path())) {
      placements.push_back(DesktopPlacement{url, position});
    }
  }
  if (placements.empty()) return;
  positioning->applyPlacements(placements);
}

}  // namespace tessary
