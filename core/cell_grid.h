// The grid of cells that some desktops round every icon to: an icon shows in the cell that
// holds its stored position, whatever the point within the cell, and one cell shows one
// icon. Pure values; any thread.
#pragma once

#include <cstdint>
#include <optional>

#include "core/geometry.h"

namespace tessary {

// One cell, counted from the top-left cell of the grid: column to the right, row downwards.
struct Cell {
  std::int64_t column = 0;
  std::int64_t row = 0;

  friend bool operator==(const Cell&, const Cell&) = default;
};

// columns x rows cells of one size, in desktop coordinates.
struct CellGrid {
  Point origin;         // top-left corner of cell (0, 0)
  Size cellSize;
  std::int64_t columns = 0;
  std::int64_t rows = 0;

  // At least one column and row, a finite origin and a finite size above zero.
  bool isUsable() const;
  // The cell whose area holds point, also one beyond the grid's edges; nothing when point
  // is not finite or its cell number would not fit an int64. REQUIRES: isUsable().
  std::optional<Cell> cellAt(Point point) const;
  // cellAt, moved onto the nearest cell of the grid (as a desktop shows an icon stored past
  // its last column or row). REQUIRES: isUsable().
  std::optional<Cell> clampedCellAt(Point point) const;
  // The top-left corner and the centre of a cell (also of one beyond the edges). The centre
  // is the one point by which every layer names a cell: it is computed the same way
  // wherever it is asked for, so two readings of a cell compare equal. REQUIRES: isUsable().
  Point cornerOf(Cell cell) const;
  Point centreOf(Cell cell) const;

  friend bool operator==(const CellGrid&, const CellGrid&) = default;
};

}  // namespace tessary
