// The layout coordinator: one arrangement or one restore from end to end, through the
// inventory, the positioning and the snapshot store it is given. Runs on the calling thread
// and blocks while the seams work; it takes no lock, so callers keep runs from overlapping.
//
// The file-existence test of a restore is the only input or output of the layout engine.
#include "core/layout_coordinator.h"

#include <sys/stat.h>

#include <algorithm>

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

bool isCandidate(const DesktopItem& item, const PositionMap& currentPositions,
                 const Rect& primaryBounds, const DesktopGrid& grid,
                 const std::vector<Rect>& otherDisplays) {
  const auto found = currentPositions.find(item.url);
  if (found == currentPositions.end()) return false;
  const Point position = found->second;
  if (position == unplacedPosition || primaryBounds.contains(position)) return true;
  // The slots past the edge run on across a display that may lie there; its icons are its own.
  return grid.isSlotPoint(position) &&
         std::none_of(otherDisplays.begin(), otherDisplays.end(),
                      [&](const Rect& display) { return display.contains(position); });
}

ArrangementOutcome LayoutCoordinator::arrange(bool fillGaps) const {
  if (!isFinderLayoutConfirmed) throw LayoutCoordinatorError::finderLayoutConfirmationRequired;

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

  std::vector<DesktopItem> candidates;
  for (const DesktopItem& item : items) {
    if (isCandidate(item, currentPositions, primaryBounds, grid, otherDisplays)) {
      candidates.push_back(item);
    }
  }

  const std::vector<DesktopPlacement> placements =
      planPlacements(candidates, currentPositions, fillGaps, grid, names, sortKey);
  if (placements.empty()) return outcome;

  // Saved before anything moves, so that a restore after a partial move returns the icons to
  // where they stood before this arrangement. A move that failed before any icon moved
  // leaves the snapshot it replaced, which still undoes the last arrangement.
  PositionMap snapshot;
  for (const DesktopItem& candidate : candidates) {
    const Point position = currentPositions.at(candidate.url);
    if (primaryBounds.contains(position) || grid.isSlotPoint(position)) {
      snapshot.emplace(candidate.url, position);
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
