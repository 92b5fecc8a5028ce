// The grid of slots on the primary display. With the default flow, slot 0 is at the top
// right of the usable area and slots are numbered down the rightmost column, then down the
// next column to the left; another flow starts at another corner of the same slots and
// runs along columns or rows from there. Past the display's far edge the numbering goes on
// in the same way (the queue puts there the icons the display cannot hold).
//
// On a desktop that rounds every icon to a cell of its own grid, the slots lie on that grid:
// each slot is the centre of one cell, a slot spans a whole number of cells across and down
// (at least one), so no two slots ever share a cell, and a point names the slot whose cells
// hold it.
#pragma once

#include <cstdint>
#include <optional>

#include "core/cell_grid.h"
#include "core/desktop_model.h"
#include "core/geometry.h"
#include "core/screens.h"

namespace tessary {

// A slot's place among the slots: its column counted from the rightmost one leftwards and
// its row counted from the top one downwards; negative or past the display's slots beyond
// its edges.
struct GridPlace {
  std::int64_t column = 0;
  std::int64_t row = 0;

  friend bool operator==(const GridPlace&, const GridPlace&) = default;
};

struct DesktopGrid {
  Point topRight;            // desktop point of the top-right slot
  std::int64_t rows = 0;     // slots in one column
  double columnSpacing = 0;  // from one column to the next on its left
  double rowSpacing = 0;     // from one row to the next below
  // The desktop's own cells, when it rounds icons to them, and how many of them one slot
  // spans across and down. With cells, topRight is the centre of the top-right cell and the
  // spacings are the cells' sides times the spans (for drawings; slots come from the cells).
  std::optional<CellGrid> cells{};
  std::int64_t cellsAcross = 1;
  std::int64_t cellsDown = 1;
  // Slots in one row; the default flow never needs it.
  std::int64_t columns = 0;
  QueueFlow flow = QueueFlow::rightTopDownThenLeft;

  // rows > 0 and both spacings > 0 (a NaN spacing is not usable); columns > 0 unless the
  // flow is the default; with cells, also usable cells and spans of at least one.
  bool isUsable() const;
  // REQUIRES: isUsable() and slot >= 0.
  Point slotPoint(std::int64_t slot) const;
  // Where slot stands among the slots. REQUIRES: isUsable() and slot >= 0.
  GridPlace placeOf(std::int64_t slot) const;
  // The slot at place, or none for a place the flow never numbers (a row past the bottom
  // when it fills columns, say). REQUIRES: isUsable().
  std::optional<std::int64_t> slotAt(GridPlace place) const;
  // The slot whose point lies within the matching tolerance of point, or none; with cells,
  // the slot whose cells hold point, none for a point outside the cells' rows or right of
  // their last column. A point so far off that its row, column or slot number would not fit
  // an int64 matches nothing.
  std::optional<std::int64_t> nearestSlot(Point point) const;
  // Whether the desktop shows an icon reported at position where it shows one at target:
  // the same point, or with cells the same cell. The unplaced marker only matches itself.
  bool showsAt(Point position, Point target) const;
  // Whether an icon at point stands on a slot: exactly on the point of the slot nearestSlot
  // finds, or with cells in that slot's own cell. False for an unusable grid.
  bool isSlotPoint(Point point) const;

  friend bool operator==(const DesktopGrid&, const DesktopGrid&) = default;
};

// Derives the grid from the primary display's frame and visible frame (window-system
// coordinates, origin bottom left) and the two spacing settings; on a desktop with cells,
// from its cells (desktop coordinates) instead of the visible frame: the top-right slot is
// the top-right cell, and each spacing setting, raised to its minimum, becomes the nearest
// whole number of cells, at least one. Throws LayoutError::invalidGrid.
DesktopGrid makeDesktopGrid(Rect frame, Rect visibleFrame, double gridSpacing,
                            double columnSpacing, const std::optional<CellGrid>& cells = {},
                            QueueFlow flow = QueueFlow::rightTopDownThenLeft);

// The grid of any display, the primary one or another, in desktop coordinates: as
// makeDesktopGrid from the display's rectangles (its cells, when it has them), its top row
// counted from the top of primaryFrame, the primary display's frame. For the primary display
// itself the same grid as makeDesktopGrid. Throws LayoutError::invalidGrid.
DesktopGrid makeDisplayGrid(const Screen& display, const Rect& primaryFrame, double gridSpacing,
                            double columnSpacing, QueueFlow flow = QueueFlow::rightTopDownThenLeft);

}  // namespace tessary
