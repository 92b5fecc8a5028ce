// The grid of slots on the primary display. Slot 0 is at the top right of the usable area;
// slots are numbered down the rightmost column, then down the next column to the left.
#pragma once

#include <cstdint>
#include <optional>

#include "core/geometry.h"

namespace tessary {

struct DesktopGrid {
  Point topRight;            // desktop point of slot 0
  std::int64_t rows = 0;     // slots in one column
  double columnSpacing = 0;  // from one column to the next on its left
  double rowSpacing = 0;     // from one row to the next below

  // rows > 0 and both spacings > 0 (a NaN spacing is not usable).
  bool isUsable() const;
  // REQUIRES: isUsable() and slot >= 0.
  Point slotPoint(std::int64_t slot) const;
  // The slot whose point lies within the matching tolerance of point, or none. A point so
  // far off that its row, column or slot number would not fit an int64 matches nothing.
  std::optional<std::int64_t> nearestSlot(Point point) const;

  friend bool operator==(const DesktopGrid&, const DesktopGrid&) = default;
};

// Derives the grid from the primary display's frame and visible frame (window-system
// coordinates, origin bottom left) and the two spacing settings.
// Throws LayoutError::invalidGrid.
DesktopGrid makeDesktopGrid(Rect frame, Rect visibleFrame, double gridSpacing,
                            double columnSpacing);

}  // namespace tessary
