// The queue planner: ranks desktop items into the queue and computes the icon moves of one
// arrangement. Pure: no I/O, no state.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <unordered_map>
#include <vector>

#include "core/desktop_grid.h"
#include "core/desktop_model.h"
#include "core/localized_compare.h"

namespace tessary {

using PositionMap = std::unordered_map<URL, Point>;

// dateAdded, else creationDate, else Date::distantFuture().
Date queueDate(const DesktopItem& item);

// The type by which the kind order groups files: the name's extension, the part after its
// last "." unless that "." starts the name; empty without one.
std::string_view nameExtension(std::string_view name);

// Strict queue order under one sort key: files before disks, then the key's order (see
// SortKey), then the name under the collation.
class QueueOrder {
 public:
  explicit QueueOrder(NameCollation names, SortKey key = SortKey::dateAdded)
      : names_(std::move(names)), key_(key) {}
  bool operator()(const DesktopItem& a, const DesktopItem& b) const;

 private:
  NameCollation names_;
  SortKey key_;
};

// The placements of one arrangement, in the queue order of key, names compared under names;
// the queue skips heldSlots (slots icons it does not arrange stand on), in both modes.
// Throws LayoutError::invalidGrid when the grid is not usable, before anything else.
std::vector<DesktopPlacement> planPlacements(const std::vector<DesktopItem>& items,
                                             const PositionMap& currentPositions,
                                             bool fillGaps, const DesktopGrid& grid,
                                             const NameCollation& names,
                                             SortKey key = SortKey::dateAdded,
                                             std::vector<std::int64_t> heldSlots = {});

}  // namespace tessary
