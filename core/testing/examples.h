// Values the tests share: numbers a reader must refuse, the 1440x900 display's grid, the cells
// of a desktop that lays its icons out in cells, and URLs in a Desktop folder.
#pragma once

#include <limits>
#include <string>

#include "core/cell_grid.h"
#include "core/desktop_grid.h"
#include "core/geometry.h"
#include "core/url.h"

namespace tessary::examples {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kInf = std::numeric_limits<double>::infinity();

// The 1440 x 900 display's grid: slot s at x = 1360 - 130 * (s / 6), y = 105 + 112 * (s % 6).
inline const DesktopGrid kGrid{{1360, 105}, 6, 130, 112};

// 11 columns of 7 cells of 130 x 124 below a 32-point panel.
inline const CellGrid kCells{{0, 32}, {130, 124}, 11, 7};

inline Rect rect(double x, double y, double width, double height) {
  return {{x, y}, {width, height}};
}

inline URL desktopURL(const std::string& name) {
  return URL::fileURL("/home/ada/Desktop/" + name);
}

}  // namespace tessary::examples
