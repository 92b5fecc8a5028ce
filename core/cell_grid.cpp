// The cells of a desktop that rounds icons to its own grid. Like the slot grid, every product
// is formed on its own (the library is built without floating-point contraction), so that a
// centre computed twice comes out the same.
#include "core/cell_grid.h"

#include <algorithm>
#include <cmath>

namespace tessary {
namespace {

// 2^62: cell numbers stay far below what an int64 holds, also after adding one.
constexpr double kCellLimit = 4611686018427387904.0;

bool isFinite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

std::optional<std::int64_t> cellNumber(double offset, double side) {
  const double value = std::floor(offset / side);
  if (!(value > -kCellLimit && value < kCellLimit)) return std::nullopt;
  return static_cast<std::int64_t>(value);
}

}  // namespace

bool CellGrid::isUsable() const {
  return columns > 0 && rows > 0 && isFinite(origin) && cellSize.width > 0 &&
         cellSize.height > 0 && std::isfinite(cellSize.width) && std::isfinite(cellSize.height);
}

std::optional<Cell> CellGrid::cellAt(Point point) const {
  if (!isFinite(point)) return std::nullopt;
  const auto column = cellNumber(point.x - origin.x, cellSize.width);
  const auto row = cellNumber(point.y - origin.y, cellSize.height);
  if (!column || !row) return std::nullopt;
  return Cell{*column, *row};
}

std::optional<Cell> CellGrid::clampedCellAt(Point point) const {
  const auto cell = cellAt(point);
  if (!cell) return std::nullopt;
  return Cell{std::clamp<std::int64_t>(cell->column, 0, columns - 1),
              std::clamp<std::int64_t>(cell->row, 0, rows - 1)};
}

Point CellGrid::cornerOf(Cell cell) const {
  const double x = static_cast<double>(cell.column) * cellSize.width;
  const double y = static_cast<double>(cell.row) * cellSize.height;
  return Point{origin.x + x, origin.y + y};
}

Point CellGrid::centreOf(Cell cell) const {
  const Point corner = cornerOf(cell);
  return Point{corner.x + cellSize.width / 2, corner.y + cellSize.height / 2};
}

}  // namespace tessary
