// The grid of slots on the primary display: building it from the display and the spacing
// settings, and the two mappings between slot numbers and desktop points. Pure values; any
// thread.
//
// Slot points are compared by exact floating-point equality elsewhere, so every product here
// is formed on its own before the sum (and the library is built without floating-point
// contraction), which makes a point computed twice come out the same both times.
#include "core/desktop_grid.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/desktop_model.h"

namespace tessary {
namespace {

constexpr double kMarginPoints = 80;
constexpr double kMinimumExtentPoints = 2 * kMarginPoints;

// 2^63: the first double that no longer fits an int64. Every double below it (and >= 0)
// converts exactly.
constexpr double kInt64Limit = 9223372036854775808.0;

// The most columns or rows of cells a grid is built from: far more than any display holds,
// and small enough that a cell number times a span always fits an int64.
constexpr std::int64_t kMostCells = std::int64_t{1} << 31;

// How many cells a spacing of the settings spans: the nearest whole number (halves up), at
// least one and at most the whole grid.
std::int64_t cellsSpanned(double spacing, double cellSide, std::int64_t cellCount) {
  const double cells = std::floor(spacing / cellSide + 0.5);
  if (!(cells >= 1)) return 1;
  if (!(cells < static_cast<double>(cellCount))) return cellCount;
  return static_cast<std::int64_t>(cells);
}

// a * b for a >= 0 and 0 < b <= kMostCells, held at +-2^62 (far off any grid) when it would
// not fit.
std::int64_t heldProduct(std::int64_t a, std::int64_t b) {
  constexpr std::int64_t limit = std::int64_t{1} << 62;
  if (a > limit / b) return limit;
  return a * b;
}

}  // namespace

bool DesktopGrid::isUsable() const {
  if (!(rows > 0 && columnSpacing > 0 && rowSpacing > 0)) return false;
  if (!cells) return true;
  return cells->isUsable() && cells->columns <= kMostCells && cells->rows <= kMostCells &&
         cellsAcross >= 1 && cellsAcross <= kMostCells && cellsDown >= 1 &&
         cellsDown <= kMostCells;
}

Point DesktopGrid::slotPoint(std::int64_t slot) const {
  const std::int64_t column = slot / rows;
  const std::int64_t row = slot % rows;
  if (cells) {
    return cells->centreOf(
        Cell{cells->columns - 1 - heldProduct(column, cellsAcross), heldProduct(row, cellsDown)});
  }
  const double columnOffset = static_cast<double>(column) * columnSpacing;
  const double rowOffset = static_cast<double>(row) * rowSpacing;
  return Point{topRight.x - columnOffset, rowOffset + topRight.y};
}

std::optional<std::int64_t> DesktopGrid::nearestSlot(Point point) const {
  if (cells) {
    const auto cell = cells->cellAt(point);
    if (!cell || cell->row < 0 || cell->row >= cells->rows) return std::nullopt;
    const std::int64_t fromRight = cells->columns - 1 - cell->column;
    if (fromRight < 0) return std::nullopt;
    const std::int64_t column = fromRight / cellsAcross;
    const std::int64_t row = cell->row / cellsDown;
    if (column > (std::numeric_limits<std::int64_t>::max() - row) / rows) return std::nullopt;
    return column * rows + row;
  }
  const double tolerance = std::min(rowSpacing, columnSpacing) / 2;
  // std::round rounds halves away from zero; a NaN stays NaN and fails every test below.
  const double rowValue = std::round((point.y - topRight.y) / rowSpacing);
  const double columnValue = std::round((topRight.x - point.x) / columnSpacing);
  if (!(rowValue >= 0) || !(columnValue >= 0)) return std::nullopt;
  if (!(rowValue < kInt64Limit) || !(columnValue < kInt64Limit)) return std::nullopt;
  const auto row = static_cast<std::int64_t>(rowValue);
  const auto column = static_cast<std::int64_t>(columnValue);
  if (row >= rows) return std::nullopt;

  const double columnOffset = columnSpacing * static_cast<double>(column);
  const double rowOffset = rowSpacing * static_cast<double>(row);
  if (!(std::fabs((topRight.x - columnOffset) - point.x) <= tolerance)) return std::nullopt;
  if (!(std::fabs((topRight.y + rowOffset) - point.y) <= tolerance)) return std::nullopt;

  // column * rows + row must fit an int64 (rows > 0 and 0 <= row < rows here).
  if (column > (std::numeric_limits<std::int64_t>::max() - row) / rows) return std::nullopt;
  return column * rows + row;
}

bool DesktopGrid::showsAt(Point position, Point target) const {
  if (position == target) return true;
  if (!cells || position == unplacedPosition || target == unplacedPosition) return false;
  const auto shown = cells->cellAt(position);
  const auto wanted = cells->cellAt(target);
  return shown && wanted && *shown == *wanted;
}

namespace {

DesktopGrid gridOfCells(const CellGrid& cells, double gridSpacing, double columnSpacing) {
  if (!cells.isUsable() || cells.columns > kMostCells || cells.rows > kMostCells) {
    throw LayoutError::invalidGrid;
  }
  DesktopGrid grid;
  grid.cells = cells;
  grid.cellsAcross = cellsSpanned(std::max(columnSpacing, kMinimumColumnSpacing),
                                  cells.cellSize.width, cells.columns);
  grid.cellsDown =
      cellsSpanned(std::max(gridSpacing, kMinimumGridSpacing), cells.cellSize.height, cells.rows);
  grid.rows = (cells.rows + grid.cellsDown - 1) / grid.cellsDown;
  grid.topRight = cells.centreOf(Cell{cells.columns - 1, 0});
  grid.columnSpacing = static_cast<double>(grid.cellsAcross) * cells.cellSize.width;
  grid.rowSpacing = static_cast<double>(grid.cellsDown) * cells.cellSize.height;
  if (!std::isfinite(grid.topRight.x) || !std::isfinite(grid.topRight.y) ||
      !std::isfinite(grid.columnSpacing) || !std::isfinite(grid.rowSpacing)) {
    throw LayoutError::invalidGrid;
  }
  return grid;
}

}  // namespace

bool DesktopGrid::isSlotPoint(Point point) const {
  if (!isUsable()) return false;
  const std::optional<std::int64_t> slot = nearestSlot(point);
  return slot && showsAt(point, slotPoint(*slot));
}

DesktopGrid makeDesktopGrid(Rect frame, Rect visibleFrame, double gridSpacing,
                            double columnSpacing, const std::optional<CellGrid>& cells) {
  // Each test is written so that a NaN fails it.
  if (!(gridSpacing > 0)) throw LayoutError::invalidGrid;
  if (!(columnSpacing > 0)) throw LayoutError::invalidGrid;
  if (!(frame.size.width > kMinimumExtentPoints)) throw LayoutError::invalidGrid;
  if (cells) {
    if (!std::isfinite(gridSpacing) || !std::isfinite(columnSpacing)) {
      throw LayoutError::invalidGrid;
    }
    return gridOfCells(*cells, gridSpacing, columnSpacing);
  }
  if (!(visibleFrame.size.width > kMinimumExtentPoints)) throw LayoutError::invalidGrid;
  if (!(visibleFrame.size.height > kMinimumExtentPoints)) throw LayoutError::invalidGrid;

  DesktopGrid grid;
  grid.columnSpacing = std::max(columnSpacing, kMinimumColumnSpacing);
  grid.rowSpacing = std::max(gridSpacing, kMinimumGridSpacing);

  // An infinite spacing or rectangle would give NaN slot points (0 x inf) or a row count
  // beyond int64; such a grid cannot be built either.
  const double fittingRows =
      std::trunc((visibleFrame.size.height - kMinimumExtentPoints) / grid.rowSpacing);
  grid.topRight.x = visibleFrame.maxX() - kMarginPoints;
  grid.topRight.y = (frame.maxY() - visibleFrame.maxY()) + kMarginPoints;
  if (!std::isfinite(grid.columnSpacing) || !std::isfinite(grid.rowSpacing) ||
      !std::isfinite(grid.topRight.x) || !std::isfinite(grid.topRight.y) ||
      !(fittingRows < kInt64Limit - 1024)) {
    throw LayoutError::invalidGrid;
  }
  grid.rows = std::max<std::int64_t>(static_cast<std::int64_t>(fittingRows) + 1, 1);
  return grid;
}

}  // namespace tessary
