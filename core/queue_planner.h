// The queue planner: ranks desktop items into the queue and computes the icon moves of one
// arrangement. Pure: no I/O, no state.
#pragma once

#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/desktop_grid.h"
#include "core/desktop_model.h"

namespace tessary {

using PositionMap = std::unordered_map<URL, Point>;

// dateAdded, else creationDate, else Date::distantFuture().
Date queueDate(const DesktopItem& item);

// The type by which the kind order groups files: the name's extension, the part after its
// last "." unless that "." starts the name; empty without one.
std::string_view nameExtension(std::string_view name);

// Strict queue order under one sort key: files before disks, then the key's order (see
// SortKey), then the name under the localized standard comparison.
struct QueueOrder {
  SortKey key = SortKey::dateAdded;
  bool operator()(const DesktopItem& a, const DesktopItem& b) const;
};

// The queue order by date added: files before disks, then the earlier queue date, then the
// name under the localized standard comparison.
bool precedesInQueue(const DesktopItem& a, const DesktopItem& b);

// The placements of one arrangement, in the queue order of key. Throws LayoutError::invalidGrid
// when the grid is not usable, before anything else.
std::vector<DesktopPlacement> planPlacements(const std::vector<DesktopItem>& items,
                                             const PositionMap& currentPositions,
                                             bool fillGaps, const DesktopGrid& grid,
                                             SortKey key = SortKey::dateAdded);

}  // namespace tessary
