// The queue planner: ranks desktop items into the queue and computes the icon moves of one
// arrangement. Pure: no I/O, no state.
#pragma once

#include <unordered_map>
#include <vector>

#include "core/desktop_grid.h"
#include "core/desktop_model.h"

namespace tessary {

using PositionMap = std::unordered_map<URL, Point>;

// dateAdded, else creationDate, else Date::distantFuture().
Date queueDate(const DesktopItem& item);

// Strict queue order: files before disks, then the earlier queue date, then the name under
// the localized standard comparison.
bool precedesInQueue(const DesktopItem& a, const DesktopItem& b);

// The placements of one arrangement, in queue order. Throws LayoutError::invalidGrid when the
// grid is not usable, before anything else.
std::vector<DesktopPlacement> planPlacements(const std::vector<DesktopItem>& items,
                                             const PositionMap& currentPositions,
                                             bool fillGaps, const DesktopGrid& grid);

}  // namespace tessary
