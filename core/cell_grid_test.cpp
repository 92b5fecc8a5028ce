// Tests of a desktop's cell grid: which cell holds a point, held onto the grid, and the
// corners and centres that name the cells.
#include "core/cell_grid.h"

#include <gtest/gtest.h>

#include <limits>

#include "core/testing/examples.h"

namespace tessary {
namespace {

using examples::kNaN;
using examples::kInf;

// 11 x 7 cells of 130 x 124 below a 32-pixel top bar.
using examples::kCells;

TEST(CellGridTest, CellsOfPoints) {
  struct Case {
    const char* name;
    Point point;
    std::optional<Cell> cell;
    std::optional<Cell> clamped;
  };
  const Case cases[] = {
      {"the first corner", {0, 32}, Cell{0, 0}, Cell{0, 0}},
      {"just inside the far edge of the first cell", {129.99, 155.99}, Cell{0, 0}, Cell{0, 0}},
      {"the next cell's corner", {130, 156}, Cell{1, 1}, Cell{1, 1}},
      {"last cell", {1429, 899}, Cell{10, 6}, Cell{10, 6}},
      {"the strip right of the last column", {1435, 40}, Cell{11, 0}, Cell{10, 0}},
      {"above the grid, in the top bar", {300, 10}, Cell{2, -1}, Cell{2, 0}},
      {"left of the display", {-1, 40}, Cell{-1, 0}, Cell{0, 0}},
      {"NaN", {kNaN, 40}, std::nullopt, std::nullopt},
      {"infinite", {40, kInf}, std::nullopt, std::nullopt},
      {"cell number beyond int64", {-1e300, 40}, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kCells.cellAt(c.point), c.cell);
    EXPECT_EQ(kCells.clampedCellAt(c.point), c.clamped);
  }
}

TEST(CellGridTest, CornersAndCentresReadBackAsTheirCells) {
  // Sides that are no whole numbers, as a desktop that divides its area evenly gets them.
  const CellGrid uneven{{0.5, 27}, {1440.0 / 11, 873.0 / 7}, 11, 7};
  for (std::int64_t column = -3; column < 14; ++column) {
    for (std::int64_t row = -2; row < 9; ++row) {
      const Cell cell{column, row};
      SCOPED_TRACE(testing::Message() << column << "," << row);
      EXPECT_EQ(uneven.cellAt(uneven.centreOf(cell)), cell);
      EXPECT_EQ(uneven.cellAt(uneven.cornerOf(cell)), cell);
    }
  }
  EXPECT_EQ(kCells.cornerOf({2, 1}), (Point{260, 156}));
  EXPECT_EQ(kCells.centreOf({2, 1}), (Point{325, 218}));
}

TEST(CellGridTest, Usability) {
  struct Case {
    const char* name;
    CellGrid cells;
    bool usable;
  };
  const Case cases[] = {
      {"a display's cells", kCells, true},
      {"no columns", {{0, 0}, {130, 124}, 0, 7}, false},
      {"no rows", {{0, 0}, {130, 124}, 11, -1}, false},
      {"no width", {{0, 0}, {0, 124}, 11, 7}, false},
      {"NaN height", {{0, 0}, {130, kNaN}, 11, 7}, false},
      {"infinite width", {{0, 0}, {kInf, 124}, 11, 7}, false},
      {"NaN origin", {{kNaN, 0}, {130, 124}, 11, 7}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.cells.isUsable(), c.usable);
  }
}

}  // namespace
}  // namespace tessary
