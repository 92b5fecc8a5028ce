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
#include "core/queue_options.h"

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

// a * b for 0 < b <= kMostCells, held at +-2^62 (far off any grid) when it would not fit.
std::int64_t heldSignedProduct(std::int64_t a, std::int64_t b) {
  if (a >= 0) return heldProduct(a, b);
  if (a < -(std::int64_t{1} << 62)) return -(std::int64_t{1} << 62);
  return -heldProduct(-a, b);
}

// a / b rounded towards minus infinity, for b > 0.
std::int64_t floorDivision(std::int64_t a, std::int64_t b) {
  const std::int64_t quotient = a / b;
  return (a % b != 0 && a < 0) ? quotient - 1 : quotient;
}

// Rounded row and column numbers this far from the grid in the direction of its first
// slot match nothing, so that counting them from the far edge cannot overflow.
constexpr double kPlaceLimit = 4611686018427387904.0;  // 2^62

}  // namespace

bool DesktopGrid::isUsable() const {
  if (!(rows > 0 && columnSpacing > 0 && rowSpacing > 0)) return false;
  if (flow != QueueFlow::rightTopDownThenLeft && !(columns > 0)) return false;
  if (!cells) return true;
  return cells->isUsable() && cells->columns <= kMostCells && cells->rows <= kMostCells &&
         cellsAcross >= 1 && cellsAcross <= kMostCells && cellsDown >= 1 &&
         cellsDown <= kMostCells;
}

GridPlace DesktopGrid::placeOf(std::int64_t slot) const {
  const FlowShape shape = shapeOf(flow);
  const std::int64_t perLine = shape.columnsFirst ? rows : columns;
  const std::int64_t major = slot / perLine;
  const std::int64_t minor = slot % perLine;
  const std::int64_t acrossColumns = shape.columnsFirst ? major : minor;
  const std::int64_t acrossRows = shape.columnsFirst ? minor : major;
  return GridPlace{shape.startsRight ? acrossColumns : (columns - 1) - acrossColumns,
                   shape.startsTop ? acrossRows : (rows - 1) - acrossRows};
}

std::optional<std::int64_t> DesktopGrid::slotAt(GridPlace place) const {
  const FlowShape shape = shapeOf(flow);
  std::int64_t acrossColumns = place.column;
  std::int64_t acrossRows = place.row;
  if (!shape.startsRight && __builtin_sub_overflow(columns - 1, place.column, &acrossColumns)) {
    return std::nullopt;
  }
  if (!shape.startsTop && __builtin_sub_overflow(rows - 1, place.row, &acrossRows)) {
    return std::nullopt;
  }
  const std::int64_t major = shape.columnsFirst ? acrossColumns : acrossRows;
  const std::int64_t minor = shape.columnsFirst ? acrossRows : acrossColumns;
  const std::int64_t perLine = shape.columnsFirst ? rows : columns;
  if (major < 0 || minor < 0 || minor >= perLine) return std::nullopt;
  // major * perLine + minor must fit an int64.
  if (major > (std::numeric_limits<std::int64_t>::max() - minor) / perLine) return std::nullopt;
  return major * perLine + minor;
}

Point DesktopGrid::slotPoint(std::int64_t slot) const {
  const GridPlace place = placeOf(slot);
  if (cells) {
    return cells->centreOf(Cell{cells->columns - 1 - heldSignedProduct(place.column, cellsAcross),
                                heldSignedProduct(place.row, cellsDown)});
  }
  const double columnOffset = static_cast<double>(place.column) * columnSpacing;
  const double rowOffset = static_cast<double>(place.row) * rowSpacing;
  return Point{topRight.x - columnOffset, rowOffset + topRight.y};
}

std::optional<std::int64_t> DesktopGrid::nearestSlot(Point point) const {
  if (cells) {
    const auto cell = cells->cellAt(point);
    if (!cell) return std::nullopt;
    // The cells past an edge hold slots only where the flow runs on past that edge.
    const FlowShape shape = shapeOf(flow);
    const bool runsPastLeft = shape.columnsFirst && shape.startsRight;
    const bool runsPastRight = shape.columnsFirst && !shape.startsRight;
    const bool runsPastBottom = !shape.columnsFirst && shape.startsTop;
    const bool runsPastTop = !shape.columnsFirst && !shape.startsTop;
    if ((cell->column < 0 && !runsPastLeft) || (cell->column >= cells->columns && !runsPastRight) ||
        (cell->row < 0 && !runsPastTop) || (cell->row >= cells->rows && !runsPastBottom)) {
      return std::nullopt;
    }
    std::int64_t fromRight = 0;
    if (__builtin_sub_overflow(cells->columns - 1, cell->column, &fromRight)) return std::nullopt;
    return slotAt(GridPlace{floorDivision(fromRight, cellsAcross),
                            floorDivision(cell->row, cellsDown)});
  }
  const double tolerance = std::min(rowSpacing, columnSpacing) / 2;
  // std::round rounds halves away from zero; a NaN stays NaN and fails every test below.
  const double rowValue = std::round((point.y - topRight.y) / rowSpacing);
  const double columnValue = std::round((topRight.x - point.x) / columnSpacing);
  if (!(rowValue > -kPlaceLimit) || !(columnValue > -kPlaceLimit)) return std::nullopt;
  if (!(rowValue < kInt64Limit) || !(columnValue < kInt64Limit)) return std::nullopt;
  const auto row = static_cast<std::int64_t>(rowValue);
  const auto column = static_cast<std::int64_t>(columnValue);
  const std::optional<std::int64_t> slot = slotAt(GridPlace{column, row});
  if (!slot) return std::nullopt;

  const double columnOffset = columnSpacing * static_cast<double>(column);
  const double rowOffset = rowSpacing * static_cast<double>(row);
  if (!(std::fabs((topRight.x - columnOffset) - point.x) <= tolerance)) return std::nullopt;
  if (!(std::fabs((topRight.y + rowOffset) - point.y) <= tolerance)) return std::nullopt;
  return slot;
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
  grid.columns = (cells.columns + grid.cellsAcross - 1) / grid.cellsAcross;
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
                            double columnSpacing, const std::optional<CellGrid>& cells,
                            QueueFlow flow) {
  // Each test is written so that a NaN fails it.
  if (!(gridSpacing > 0)) throw LayoutError::invalidGrid;
  if (!(columnSpacing > 0)) throw LayoutError::invalidGrid;
  if (!(frame.size.width > kMinimumExtentPoints)) throw LayoutError::invalidGrid;
  if (cells) {
    if (!std::isfinite(gridSpacing) || !std::isfinite(columnSpacing)) {
      throw LayoutError::invalidGrid;
    }
    DesktopGrid grid = gridOfCells(*cells, gridSpacing, columnSpacing);
    grid.flow = flow;
    return grid;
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
  // Held at the most columns a grid of cells has: no display is that wide, and an infinitely
  // wide one must not refuse a grid that fills columns.
  const double fittingColumns =
      std::trunc((visibleFrame.size.width - kMinimumExtentPoints) / grid.columnSpacing);
  grid.columns = fittingColumns < static_cast<double>(kMostCells)
                     ? static_cast<std::int64_t>(fittingColumns) + 1
                     : kMostCells;
  grid.flow = flow;
  return grid;
}

DesktopGrid makeDisplayGrid(const Screen& display, const Rect& primaryFrame, double gridSpacing,
                            double columnSpacing, QueueFlow flow) {
  DesktopGrid grid = makeDesktopGrid(display.frame, display.visibleFrame, gridSpacing,
                                     columnSpacing, display.cells, flow);
  // Cells are in desktop coordinates already; the rectangles count from their own frame's top.
  if (!display.cells) grid.topRight.y += primaryFrame.maxY() - display.frame.maxY();
  return grid;
}

}  // namespace tessary
