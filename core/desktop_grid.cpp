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

}  // namespace

bool DesktopGrid::isUsable() const {
  return rows > 0 && columnSpacing > 0 && rowSpacing > 0;
}

Point DesktopGrid::slotPoint(std::int64_t slot) const {
  const std::int64_t column = slot / rows;
  const std::int64_t row = slot % rows;
  const double columnOffset = static_cast<double>(column) * columnSpacing;
  const double rowOffset = static_cast<double>(row) * rowSpacing;
  return Point{topRight.x - columnOffset, rowOffset + topRight.y};
}

std::optional<std::int64_t> DesktopGrid::nearestSlot(Point point) const {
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

DesktopGrid makeDesktopGrid(Rect frame, Rect visibleFrame, double gridSpacing,
                            double columnSpacing) {
  // Each test is written so that a NaN fails it.
  if (!(gridSpacing > 0)) throw LayoutError::invalidGrid;
  if (!(columnSpacing > 0)) throw LayoutError::invalidGrid;
  if (!(frame.size.width > kMinimumExtentPoints)) throw LayoutError::invalidGrid;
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
