// Tests of the desktop grid: building it from a display, slot points and the nearest slot.
#include "core/desktop_grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <set>
#include <utility>

#include "core/desktop_model.h"
#include "core/queue_options.h"
#include "core/testing/examples.h"

namespace tessary {
namespace {

using examples::kNaN;
using examples::kInf;

// 1440 x 900 with a 25-point menu bar above and a 70-point dock below.
const Rect kFrame{{0, 0}, {1440, 900}};
// The window system measures y upwards from the bottom, so the usable area ends at 70 + 805 = 875.
// That is 25 below the frame's top edge of 900 and becomes y 25 in desktop coordinates.
const Rect kVisibleFrame{{0, 70}, {1440, 805}};

// Built without cells and with the default flow, so slots are plain points and nearestSlot matches
// by distance. The row spacing comes first in the call, the column spacing second.
DesktopGrid workedExampleGrid() { return makeDesktopGrid(kFrame, kVisibleFrame, 112, 130); }

// The first slot's centre lies 80 points inside the usable area: x = 1440 - 80 = 1360 and y = 25 +
// 80 = 105. Rows must also end 80 above the bottom, so (805 - 160) / 112 = 5.76 leaves five full
// steps after the first slot, six rows in all.
TEST(DesktopGridTest, WorkedExample) {
  const DesktopGrid grid = workedExampleGrid();
  EXPECT_EQ(grid.topRight, (Point{1360, 105}));
  EXPECT_EQ(grid.rows, 6);
  EXPECT_EQ(grid.columnSpacing, 130);
  EXPECT_EQ(grid.rowSpacing, 112);

  struct Case {
    std::int64_t slot;
    Point point;
  };
  // Slot 5 is the bottom of the first column (105 + 5 * 112 = 665) and slot 6 the top of the next.
  // Slot 13 = 2 * 6 + 1 is column 2, row 1: x = 1360 - 2 * 130 = 1100 and y = 105 + 112 = 217.
  for (const Case& c : {Case{0, {1360, 105}}, Case{5, {1360, 665}}, Case{6, {1230, 105}},
                        Case{13, {1100, 217}}}) {
    SCOPED_TRACE(c.slot);
    EXPECT_EQ(grid.slotPoint(c.slot), c.point);
    EXPECT_EQ(grid.nearestSlot(c.point), c.slot);
  }
}

TEST(DesktopGridTest, RefusesDisplaysAndSettingsThatGiveNoGrid) {
  struct Case {
    const char* name;
    Rect frame;
    Rect visibleFrame;
    double gridSpacing;
    double columnSpacing;
  };
  const Rect zero{};
  // After the first case, each row spoils one input of the worked example, so a failure names the
  // check that is missing. An extent of 160 is used up by the two 80-point insets and must already
  // be refused. A spacing of zero or less is an error and does not count as a small value to be
  // raised to the minimum.
  const Case cases[] = {
      {"no display", zero, zero, 112, 130},
      {"grid spacing zero", kFrame, kVisibleFrame, 0, 130},
      {"grid spacing negative", kFrame, kVisibleFrame, -112, 130},
      {"grid spacing NaN", kFrame, kVisibleFrame, kNaN, 130},
      {"column spacing zero (not raised to 100)", kFrame, kVisibleFrame, 112, 0},
      {"column spacing negative", kFrame, kVisibleFrame, 112, -5},
      {"column spacing NaN", kFrame, kVisibleFrame, 112, kNaN},
      {"frame 160 wide", {{0, 0}, {160, 900}}, kVisibleFrame, 112, 130},
      {"visible frame 160 wide", kFrame, {{0, 70}, {160, 805}}, 112, 130},
      {"visible frame 160 high", kFrame, {{0, 70}, {1440, 160}}, 112, 130},
      {"visible frame NaN high", kFrame, {{0, 70}, {1440, kNaN}}, 112, 130},
      {"visible frame infinitely high", kFrame, {{0, 70}, {1440, kInf}}, 112, 130},
      {"visible frame so high its rows overflow", kFrame, {{0, 70}, {1440, 1e300}}, 112, 130},
      {"visible frame at an infinite origin", kFrame, {{kInf, 70}, {1440, 805}}, 112, 130},
      {"infinite grid spacing", kFrame, kVisibleFrame, kInf, 130},
      {"infinite column spacing", kFrame, kVisibleFrame, 112, kInf},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The error is caught by value so that the test checks which LayoutError it is, not only its
    // type. Without ADD_FAILURE a call that returned normally would pass unnoticed.
    try {
      makeDesktopGrid(c.frame, c.visibleFrame, c.gridSpacing, c.columnSpacing);
      ADD_FAILURE() << "no error";
    } catch (LayoutError error) {
      EXPECT_EQ(error, LayoutError::invalidGrid);
    }
  }
}

TEST(DesktopGridTest, RowsAndSpacingsFromTheUsableArea) {
  // Only the height of the usable area and the two spacing settings vary; the width stays 1440,
  // which is never the limit here.
  struct Case {
    const char* name;
    double visibleHeight;
    double gridSpacing;
    double columnSpacing;
    std::int64_t rows;
    double rowSpacing;
    double expectedColumnSpacing;
  };
  // The rows follow floor((height - 160) / rowSpacing) + 1. A height of 720 gives 560 / 112 = 5
  // exactly and so 6 rows; 272 gives 2, while 271.9 falls just short and gives 1. A spacing of 150
  // gives 645 / 150 = 4.3 and so 5 rows. The raised case must count rows with 112, not with the 50
  // that was asked for.
  const Case cases[] = {
      {"just above the limit", 160.5, 112, 130, 1, 112, 130},
      {"sixth slot exactly 80 above the bottom", 160 + 5 * 112, 112, 130, 6, 112, 130},
      {"one row spacing above the limit", 272, 112, 130, 2, 112, 130},
      {"just short of a second row", 271.9, 112, 130, 1, 112, 130},
      {"spacings below the minimums are raised", 805, 50, 50, 6, 112, 100},
      {"larger spacings are kept", 805, 150, 200, 5, 150, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DesktopGrid grid =
        makeDesktopGrid(kFrame, {{0, 70}, {1440, c.visibleHeight}}, c.gridSpacing,
                        c.columnSpacing);
    EXPECT_EQ(grid.rows, c.rows);
    EXPECT_EQ(grid.rowSpacing, c.rowSpacing);
    EXPECT_EQ(grid.columnSpacing, c.expectedColumnSpacing);
    EXPECT_TRUE(grid.isUsable());
  }
}

// No rounding to whole points may creep in: x = 0.5 + 1439.25 - 80 = 1359.75 and y = 900 - (70 +
// 805.5) + 80 = 104.5. All these values are exact in binary, so the test can compare with plain
// equality.
TEST(DesktopGridTest, TopRightFollowsAFractionalUsableArea) {
  const DesktopGrid grid =
      makeDesktopGrid(kFrame, {{0.5, 70}, {1439.25, 805.5}}, 112, 130);
  EXPECT_EQ(grid.topRight, (Point{1359.75, 104.5}));
}

TEST(DesktopGridTest, Usability) {
  struct Case {
    DesktopGrid grid;
    bool usable;
  };
  // The braces fill the fields in declaration order: corner, rows, column spacing, then row
  // spacing, the reverse of the order in which makeDesktopGrid takes the spacings. The columns
  // stay 0 throughout, which the default flow allows.
  const Case cases[] = {
      {{{0, 0}, 1, 100, 112}, true},  {{{0, 0}, 0, 100, 112}, false},
      {{{0, 0}, -1, 100, 112}, false}, {{{0, 0}, 1, 0, 112}, false},
      {{{0, 0}, 1, 100, -1}, false},   {{{0, 0}, 1, kNaN, 112}, false},
      {{{0, 0}, 1, 100, kNaN}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.grid.isUsable(), c.usable)
        << c.grid.rows << " " << c.grid.columnSpacing << " " << c.grid.rowSpacing;
  }
}

TEST(DesktopGridTest, SlotsPastTheDisplayLieFurtherLeft) {
  const DesktopGrid grid = workedExampleGrid();
  // Slot 6 * 40 = 240 is the top of column 40, at x = 1360 - 5200 = -3840. The numbering has no
  // upper limit at the left edge, so the queue can always go on.
  EXPECT_EQ(grid.slotPoint(grid.rows * 40), (Point{1360 - 40 * 130, 105}));
  EXPECT_LT(grid.slotPoint(grid.rows * 40).x, 0);
}

TEST(DesktopGridTest, NearestSlotAcceptsOnlyPointsWithinTheTolerance) {
  // The tolerance is half the smaller of the two spacings, here 112 / 2 = 56.
  const DesktopGrid grid = workedExampleGrid();  // tolerance 56
  struct Case {
    const char* name;
    Point point;
    std::optional<std::int64_t> slot;
  };
  // A point is first rounded to a column and a row, then refused if it lies too far from that
  // slot. At x 1300 the offset 60 / 130 = 0.46 still rounds to column 0, but 60 exceeds 56. At y
  // 49 the offset of exactly -0.5 rows rounds away from zero to row -1, which is no row, although
  // the distance is only 56. The unplaced marker also lands in row -1, since (-1 - 105) / 112 is
  // about -0.95.
  const Case cases[] = {
      {"56 right of slot 0", {1416, 105}, 0},
      {"57 right of slot 0 (rounds to column 0, too far)", {1417, 105}, std::nullopt},
      {"more than half a column right of slot 0", {1426, 105}, std::nullopt},
      {"55 above slot 0", {1360, 50}, 0},
      {"half a row above slot 0 rounds away, to row -1", {1360, 49}, std::nullopt},
      {"more than half a row above slot 0", {1360, 48.9 - 56}, std::nullopt},
      {"60 left of slot 0 (column 0 by rounding, refused)", {1300, 105}, std::nullopt},
      {"56 left of slot 0", {1304, 105}, 0},
      {"halfway between rows 0 and 1 goes down", {1360, 161}, 1},
      {"below the last row", {1360, 105 + 6 * 112}, std::nullopt},
      {"halfway into the last row's lower neighbour", {1360, 665 + 56}, std::nullopt},
      {"slot of column 2, row 1", {1100.5, 217.5}, 13},
      {"NaN x", {kNaN, 105}, std::nullopt},
      {"NaN y", {1360, kNaN}, std::nullopt},
      {"infinitely far left", {-kInf, 105}, std::nullopt},
      {"infinitely far down", {1360, kInf}, std::nullopt},
      {"column beyond int64", {-1e300, 105}, std::nullopt},
      {"the unplaced marker", unplacedPosition, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(grid.nearestSlot(c.point), c.slot);
  }
}

TEST(DesktopGridTest, HalfwayBetweenRowsIsRefusedWhenRowsAreFartherApartThanColumns) {
  // The fields are 130 between columns and 140 between rows, so the tolerance comes from the
  // columns. Between two rows this leaves a band that belongs to neither: 70 below slot 0 is 70
  // from both neighbours, and 74 below is still 66 from slot 1. At 75 below, the distance to slot
  // 1 is exactly 65 and matches.
  const DesktopGrid grid{{1360, 105}, 6, 130, 140};  // tolerance 65
  EXPECT_EQ(grid.nearestSlot({1360, 105 + 70}), std::nullopt);
  EXPECT_EQ(grid.nearestSlot({1360, 105 + 74}), std::nullopt);
  EXPECT_EQ(grid.nearestSlot({1360, 105 + 75}), 1);
}

TEST(DesktopGridTest, NearestSlotNumbersThatWouldOverflowMatchNothing) {
  // The literal is 2^62, a power of two and therefore exact as a double. With the corner at x 0 no
  // subtraction can round it, so dividing by the spacing gives the column back exactly.
  const double farColumnX = -130 * 4611686018427387904.0;  // column 2^62
  const DesktopGrid oneRow{{0, 0}, 1, 130, 112};
  // With one row the slot number equals the column, and 2^62 still fits an int64.
  EXPECT_EQ(oneRow.nearestSlot({farColumnX, 0}), std::int64_t{1} << 62);
  const DesktopGrid twoRows{{0, 0}, 2, 130, 112};
  // With two rows the slot would be 2 * 2^62 = 2^63, one more than the largest int64. It has to be
  // refused before the multiplication, because signed overflow is undefined behaviour.
  EXPECT_EQ(twoRows.nearestSlot({farColumnX, 0}), std::nullopt);
  EXPECT_EQ(twoRows.nearestSlot({farColumnX, 112}), std::nullopt);
}

TEST(DesktopGridTest, EverySlotPointMapsBackToItsSlot) {
  // Origins, sizes and spacings are chosen so that they have no exact binary form. The rounding
  // errors over more than 80 columns must stay far inside the matching tolerance.
  const DesktopGrid grid = makeDesktopGrid(kFrame, {{0.3, 70.1}, {1439.4, 804.7}}, 113.3, 131.7);
  for (std::int64_t slot = 0; slot < 500; ++slot) {
    ASSERT_EQ(grid.nearestSlot(grid.slotPoint(slot)), slot);
    // Two calls must give identical doubles, since isSlotPoint and showsAt compare points exactly
    // on a grid without cells.
    ASSERT_EQ(grid.slotPoint(slot), grid.slotPoint(slot));
  }
}

}  // namespace
}  // namespace tessary

namespace tessary {
namespace {

// 11 x 7 cells of 130 x 124 below a 32-pixel top bar, on the 1440 x 900 display.
using examples::kCells;

// Another display's grid counts its rows from the primary display's top: a 1280 x 1024 display
// right of the worked example's, its top level with the primary's, then 100 pixels lower.
TEST(DesktopGridTest, AnotherDisplaysGridStandsOnThatDisplay) {
  struct Case {
    const char* name;
    Screen display;
    Point topRight;
  };
  // Both displays end at x 2720, hence x 2640 after the inset of 80. With level tops the frame
  // ends at -124 + 1024 = 900, the primary's own top, so y is 80. In the lower case the usable
  // area ends at -224 + 994 = 770, which is 130 below 900, so y is 130 + 80 = 210.
  const Case cases[] = {
      {"tops level", {{{1440, -124}, {1280, 1024}}, {{1440, -124}, {1280, 1024}}}, {2640, 80}},
      {"100 lower", {{{1440, -224}, {1280, 1024}}, {{1440, -224}, {1280, 994}}}, {2640, 210}},
      {"the primary itself", {kFrame, kVisibleFrame}, workedExampleGrid().topRight},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DesktopGrid grid = makeDisplayGrid(c.display, kFrame, 112, 130);
    EXPECT_EQ(grid.topRight, c.topRight);
    // The row count depends only on the height of the usable area, so it must not change with the
    // display whose top the rows are measured from.
    EXPECT_EQ(grid.rows, makeDesktopGrid(c.display.frame, c.display.visibleFrame, 112, 130).rows);
  }
  // Cells are desktop points already.
  const Screen withCells{kFrame, kVisibleFrame, kCells};
  EXPECT_EQ(makeDisplayGrid(withCells, kFrame, 112, 130),
            makeDesktopGrid(kFrame, kVisibleFrame, 112, 130, kCells));
}

TEST(DesktopGridCellsTest, SlotsAreTheCellsFromTheTopRightDownEachColumn) {
  const DesktopGrid grid = makeDesktopGrid(kFrame, kVisibleFrame, 112, 130, kCells);
  EXPECT_TRUE(grid.isUsable());
  EXPECT_EQ(grid.rows, 7);
  EXPECT_EQ(grid.topRight, kCells.centreOf({10, 0}));
  struct Case {
    std::int64_t slot;
    Cell cell;
  };
  // With 7 rows the slot number splits as column * 7 + row, and cell columns count from the left
  // while slot columns count from the right. Slot 23 = 3 * 7 + 2 is therefore cell column 10 - 3 =
  // 7, row 2, and slot 76 = 10 * 7 + 6 is the last cell at the bottom left.
  for (const Case& c : {Case{0, {10, 0}}, Case{6, {10, 6}}, Case{7, {9, 0}}, Case{23, {7, 2}},
                        Case{76, {0, 6}}}) {
    SCOPED_TRACE(c.slot);
    EXPECT_EQ(grid.slotPoint(c.slot), kCells.centreOf(c.cell));
    // The corner is as far from the centre as a point of the cell can be. It still names the slot,
    // because with cells the match goes by the cell and not by distance.
    EXPECT_EQ(grid.nearestSlot(kCells.cornerOf(c.cell)), c.slot);
  }
}

TEST(DesktopGridCellsTest, SpacingsBecomeWholeCellsAndNeverShareOne) {
  struct Case {
    const char* name;
    double gridSpacing;
    double columnSpacing;
    std::int64_t across;
    std::int64_t down;
    std::int64_t rows;
  };
  // Each setting is divided by the cell's side and rounded: 185 / 124 = 1.49 gives one cell, 186 /
  // 124 = 1.5 gives two. A span is capped at the number of cells, so 5000 becomes 11 across and 7
  // down. The rows are rounded up, because a partly filled last row still has a first cell: 7
  // cells at 2 per slot make 4 rows, at 3 per slot 3 rows.
  const Case cases[] = {
      {"the defaults fit one cell each", 112, 130, 1, 1, 7},
      {"below the minimums still one cell", 10, 10, 1, 1, 7},
      {"just under one and a half cells rounds down", 185, 194, 1, 1, 7},
      {"one and a half cells rounds up", 186, 195, 2, 2, 4},
      {"three cells down, two across", 372, 260, 2, 3, 3},
      {"wider than the display: the whole grid", 5000, 5000, 11, 7, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DesktopGrid grid =
        makeDesktopGrid(kFrame, kVisibleFrame, c.gridSpacing, c.columnSpacing, kCells);
    EXPECT_EQ(grid.cellsAcross, c.across);
    EXPECT_EQ(grid.cellsDown, c.down);
    EXPECT_EQ(grid.rows, c.rows);
    EXPECT_EQ(grid.columnSpacing, 130.0 * c.across);
    EXPECT_EQ(grid.rowSpacing, 124.0 * c.down);
    // Every slot in its own cell of the grid, and every cell's corner back to its slot.
    std::vector<std::optional<Cell>> seen;
    // Slot columns are rounded up like the rows. Two cells across give (11 + 1) / 2 = 6 columns,
    // the last of which has only cell column 0 left on the grid.
    const std::int64_t slotsOnGrid = ((11 + c.across - 1) / c.across) * grid.rows;
    for (std::int64_t slot = 0; slot < slotsOnGrid; ++slot) {
      const auto cell = kCells.cellAt(grid.slotPoint(slot));
      ASSERT_TRUE(cell);
      EXPECT_GE(cell->column, 0);
      EXPECT_LT(cell->row, 7);
      // Two slots in one cell would make the desktop show two icons on the same spot, so no cell
      // may come up a second time.
      EXPECT_EQ(std::count(seen.begin(), seen.end(), cell), 0) << slot;
      seen.push_back(cell);
      EXPECT_EQ(grid.nearestSlot(kCells.cornerOf(*cell)), slot);
    }
  }
}

TEST(DesktopGridCellsTest, APointNamesTheSlotWhoseCellsHoldIt) {
  // Two cells across and two down per slot: slot 0 spans cells 9..10 x 0..1.
  const DesktopGrid grid = makeDesktopGrid(kFrame, kVisibleFrame, 248, 260, kCells);
  struct Case {
    const char* name;
    Point point;
    std::optional<std::int64_t> slot;
  };
  // The slot is the cell's distance from the top-right cell divided by the span, rounded down:
  // cell {10, 6} is slot row 6 / 2 = 3. The cells cover x 0 to 1430 and y 32 to 900, so x 1435 is
  // on the display but right of them, and y 900 is the first value below them.
  const Case cases[] = {
      {"slot 0's own cell", kCells.centreOf({10, 0}), 0},
      {"the cell left of it", kCells.centreOf({9, 0}), 0},
      {"the cell below it", kCells.centreOf({10, 1}), 0},
      {"two cells down", kCells.centreOf({10, 2}), 1},
      {"the last row, alone in its slot row", kCells.centreOf({10, 6}), 3},
      {"two cells left", kCells.centreOf({8, 0}), 4},
      {"the strip right of the last column", {1435, 40}, std::nullopt},
      {"the top bar", {1360, 10}, std::nullopt},
      {"below the cells", {1360, 900}, std::nullopt},
      {"the unplaced marker", unplacedPosition, std::nullopt},
      {"NaN", {kNaN, 40}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(grid.nearestSlot(c.point), c.slot);
  }
}

TEST(DesktopGridCellsTest, AnIconStandsOnASlotOnlyInThatSlotsOwnCell) {
  // Two cells across and two down per slot (four slot rows); slot 28 lies past the left edge.
  const DesktopGrid grid = makeDesktopGrid(kFrame, kVisibleFrame, 248, 260, kCells);
  // Slot 28 is the top of slot column 7. At two cells per column its cell column is 10 - 14 = -4,
  // so the cells must go on past the left edge for the queue to have a place there.
  const Point beyond = grid.slotPoint(4 * 7);
  ASSERT_LT(beyond.x, 0);
  const auto beyondCell = kCells.cellAt(beyond);
  ASSERT_TRUE(beyondCell);
  struct Case {
    const char* name;
    Point point;
    bool onSlot;
  };
  // Cell {9, 0} shows how isSlotPoint differs from nearestSlot: the point names slot 0, but an
  // icon there would still have to move one cell to the right to stand on it.
  const Case cases[] = {
      {"slot 0's centre", grid.slotPoint(0), true},
      {"slot 0's cell, another point", kCells.cornerOf({10, 0}), true},
      {"a cell of slot 0's span that is not its own", kCells.centreOf({9, 0}), false},
      {"a slot's cell beyond the left edge", kCells.cornerOf(*beyondCell), true},
      {"the unplaced marker", unplacedPosition, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(grid.isSlotPoint(c.point), c.onSlot);
  }
  // Without cells only the slot's exact point counts.
  const DesktopGrid free = workedExampleGrid();
  EXPECT_TRUE(free.isSlotPoint(free.slotPoint(6 * 30)));
  // One point off is well within the tolerance, so nearestSlot still finds slot 180; only the
  // exact comparison turns it down.
  EXPECT_FALSE(free.isSlotPoint({free.slotPoint(6 * 30).x + 1, free.slotPoint(6 * 30).y}));
}

TEST(DesktopGridCellsTest, AnIconShowsAtATargetInItsCell) {
  const DesktopGrid cells = makeDesktopGrid(kFrame, kVisibleFrame, 112, 130, kCells);
  const Point target = cells.slotPoint(1);
  // Slot 1 is cell {10, 1}. An icon reported anywhere in that cell already shows at the target,
  // while one in the next cell down does not.
  EXPECT_TRUE(cells.showsAt(target, target));
  EXPECT_TRUE(cells.showsAt(kCells.cornerOf({10, 1}), target));
  EXPECT_FALSE(cells.showsAt(kCells.cornerOf({10, 2}), target));
  EXPECT_FALSE(cells.showsAt(unplacedPosition, target));
  EXPECT_FALSE(cells.showsAt({kNaN, kNaN}, target));
  // Beyond the grid's last column the unplaced marker's cell is no slot's either.
  EXPECT_FALSE(cells.showsAt(unplacedPosition, cells.slotPoint(11 * 7 + 7 * 70)));
  const DesktopGrid free = workedExampleGrid();
  EXPECT_TRUE(free.showsAt(free.slotPoint(1), free.slotPoint(1)));
  EXPECT_FALSE(free.showsAt({free.slotPoint(1).x + 1, free.slotPoint(1).y}, free.slotPoint(1)));
}

TEST(DesktopGridCellsTest, RefusesCellsThatGiveNoGrid) {
  struct Case {
    const char* name;
    CellGrid cells;
    double gridSpacing;
    double columnSpacing;
  };
  // The first three rows spoil the cells and the others a spacing. Zero is refused here as well,
  // although rounding to at least one cell could have hidden it. LayoutError has a single value,
  // so checking the thrown type is enough.
  const Case cases[] = {
      {"no columns", {{0, 32}, {130, 124}, 0, 7}, 112, 130},
      {"NaN cell height", {{0, 32}, {130, kNaN}, 11, 7}, 112, 130},
      {"too many rows", {{0, 32}, {130, 124}, 11, std::int64_t{1} << 40}, 112, 130},
      {"NaN grid spacing", kCells, kNaN, 130},
      {"infinite column spacing", kCells, 112, kInf},
      {"zero column spacing", kCells, 112, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(makeDesktopGrid(kFrame, kVisibleFrame, c.gridSpacing, c.columnSpacing, c.cells),
                 LayoutError);
  }
}

// Every start corner and direction on the worked example's display (10 columns of 6 slots
// from x 190 to 1360 and y 105 to 665) and on its 11 x 7 cells: where the first slot is, which
// way the queue runs from it, where the next line begins.
struct FlowCase {
  QueueFlow flow;
  // The points and nextLine belong to the grid without cells, 6 rows by 10 columns. On the cells,
  // with 7 rows and 11 columns, the second line would start at another slot number.
  Point first;
  Point second;
  std::int64_t nextLine;  // the first slot of the second column or row
  Point nextLineStart;
  Cell firstCell;
  Cell secondCell;
};

// Each flow starts at a corner of the same slots. The leftmost column is at 1360 - 9 * 130 = 190
// and the bottom row at 105 + 5 * 112 = 665. A left start is therefore x 190 and not 80 points
// from the left edge. The second line begins at slot 6 when columns are filled and at slot 10 when
// rows are.
const FlowCase kFlowCases[] = {
    {QueueFlow::rightTopDownThenLeft, {1360, 105}, {1360, 217}, 6, {1230, 105}, {10, 0}, {10, 1}},
    {QueueFlow::rightTopLeftThenDown, {1360, 105}, {1230, 105}, 10, {1360, 217}, {10, 0}, {9, 0}},
    {QueueFlow::leftTopDownThenRight, {190, 105}, {190, 217}, 6, {320, 105}, {0, 0}, {0, 1}},
    {QueueFlow::leftTopRightThenDown, {190, 105}, {320, 105}, 10, {190, 217}, {0, 0}, {1, 0}},
    {QueueFlow::rightBottomUpThenLeft, {1360, 665}, {1360, 553}, 6, {1230, 665}, {10, 6}, {10, 5}},
    {QueueFlow::rightBottomLeftThenUp, {1360, 665}, {1230, 665}, 10, {1360, 553}, {10, 6}, {9, 6}},
    {QueueFlow::leftBottomUpThenRight, {190, 665}, {190, 553}, 6, {320, 665}, {0, 6}, {0, 5}},
    {QueueFlow::leftBottomRightThenUp, {190, 665}, {320, 665}, 10, {190, 553}, {0, 6}, {1, 6}},
};

TEST(DesktopGridFlowTest, EachFlowStartsAtItsCornerAndRunsItsWay) {
  // Ties the table to the list of flows, so that a flow added to that list without a case here
  // fails the test.
  ASSERT_EQ(std::size(kFlowCases), kAllQueueFlows.size());
  for (const FlowCase& c : kFlowCases) {
    SCOPED_TRACE(flowName(c.flow));
    const DesktopGrid grid = makeDesktopGrid(kFrame, kVisibleFrame, 112, 130, {}, c.flow);
    EXPECT_EQ(grid.rows, 6);
    EXPECT_EQ(grid.columns, 10);
    EXPECT_EQ(grid.slotPoint(0), c.first);
    EXPECT_EQ(grid.slotPoint(1), c.second);
    EXPECT_EQ(grid.slotPoint(c.nextLine), c.nextLineStart);
    EXPECT_EQ(grid.nearestSlot(c.nextLineStart), c.nextLine);

    const DesktopGrid cells = makeDesktopGrid(kFrame, kVisibleFrame, 112, 130, kCells, c.flow);
    EXPECT_EQ(cells.slotPoint(0), kCells.centreOf(c.firstCell));
    EXPECT_EQ(cells.slotPoint(1), kCells.centreOf(c.secondCell));
    EXPECT_EQ(cells.nearestSlot(kCells.cornerOf(c.secondCell)), 1);
  }
}

TEST(DesktopGridFlowTest, TheDisplaysSlotsComeFirstThenTheQueueRunsOnPastTheFarEdge) {
  // A braced list in a range-for needs elements of one type, so the grid without cells is given as
  // an empty optional and not as std::nullopt.
  const std::optional<CellGrid> noCells;
  for (const QueueFlow flow : kAllQueueFlows) {
    SCOPED_TRACE(flowName(flow));
    for (const std::optional<CellGrid>& cells : {noCells, std::optional<CellGrid>(kCells)}) {
      const DesktopGrid grid = makeDesktopGrid(kFrame, kVisibleFrame, 112, 130, cells, flow);
      // Every place of the display's columns and rows holds exactly one of the first slots.
      std::set<std::pair<std::int64_t, std::int64_t>> places;
      // 6 * 10 = 60 slots without cells and 7 * 11 = 77 with them.
      const std::int64_t onDisplay = grid.rows * grid.columns;
      for (std::int64_t slot = 0; slot < onDisplay; ++slot) {
        const GridPlace place = grid.placeOf(slot);
        ASSERT_GE(place.column, 0);
        ASSERT_LT(place.column, grid.columns);
        ASSERT_GE(place.row, 0);
        ASSERT_LT(place.row, grid.rows);
        places.emplace(place.column, place.row);
        ASSERT_EQ(grid.slotAt(place), slot);
      }
      // All places were inside the grid and there are as many of them as slots, so distinct places
      // mean that none is left out.
      EXPECT_EQ(places.size(), static_cast<std::size_t>(onDisplay));
      // Then past the far edge, each slot point mapping back to its slot.
      const GridPlace past = grid.placeOf(onDisplay);
      // The edge crossed depends on the flow. Without cells, slot 60 is column 10 in the default
      // flow, but column -1 when columns fill towards the right, since columns count from the
      // right. Flows along rows leave through row 6 or row -1.
      EXPECT_TRUE(past.column < 0 || past.column >= grid.columns || past.row < 0 ||
                  past.row >= grid.rows);
      for (std::int64_t slot = 0; slot < 3 * onDisplay; ++slot) {
        ASSERT_EQ(grid.nearestSlot(grid.slotPoint(slot)), slot) << slot;
        ASSERT_TRUE(grid.isSlotPoint(grid.slotPoint(slot))) << slot;
      }
    }
  }
}

TEST(DesktopGridFlowTest, PlacesBeforeTheFirstSlotAreNoSlots) {
  struct Case {
    QueueFlow flow;
    Point outside;  // one step from the first slot, away from the grid
  };
  // A place beside a line must be refused before its number is worked out, or it would pass for a
  // slot of another line. For leftBottomRightThenUp, the point left of the second row would come
  // out as 1 * 10 - 1 = 9, the end of the first row. For leftTopRightThenDown, the point right of
  // the second row would become 10 + 10 = 20, the start of the third.
  const Case cases[] = {
      {QueueFlow::rightTopDownThenLeft, {1360 + 130, 105}},
      {QueueFlow::rightTopDownThenLeft, {1360, 105 - 112}},
      {QueueFlow::rightTopLeftThenDown, {1360, 105 - 112}},
      {QueueFlow::leftTopDownThenRight, {190 - 130, 105}},
      {QueueFlow::leftTopRightThenDown, {190, 105 - 112}},
      {QueueFlow::leftTopRightThenDown, {1360 + 130, 217}},
      {QueueFlow::rightBottomUpThenLeft, {1360, 665 + 112}},
      {QueueFlow::rightBottomLeftThenUp, {1360, 665 + 112}},
      {QueueFlow::leftBottomUpThenRight, {190 - 130, 665}},
      {QueueFlow::leftBottomRightThenUp, {190 - 130, 553}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(flowName(c.flow));
    const DesktopGrid grid = makeDesktopGrid(kFrame, kVisibleFrame, 112, 130, {}, c.flow);
    EXPECT_EQ(grid.nearestSlot(c.outside), std::nullopt);
  }
}

TEST(DesktopGridFlowTest, SlotsSpanningSeveralCellsStayInTheirOwnCellsInEveryFlow) {
  // Two cells across and three down: 6 slot columns of 3 rows on 11 x 7 cells.
  for (const QueueFlow flow : kAllQueueFlows) {
    SCOPED_TRACE(flowName(flow));
    const DesktopGrid grid = makeDesktopGrid(kFrame, kVisibleFrame, 372, 260, kCells, flow);
    // 11 cells at two per slot round up to 6 columns. Neither 11 nor 7 divides evenly by its span,
    // so the slots at the far edges keep only part of their span on the grid, yet their own cells
    // must still be on it.
    EXPECT_EQ(grid.columns, 6);
    std::set<std::pair<std::int64_t, std::int64_t>> seen;
    for (std::int64_t slot = 0; slot < grid.rows * grid.columns; ++slot) {
      const auto cell = kCells.cellAt(grid.slotPoint(slot));
      ASSERT_TRUE(cell);
      EXPECT_GE(cell->column, 0);
      EXPECT_LT(cell->column, 11);
      EXPECT_GE(cell->row, 0);
      EXPECT_LT(cell->row, 7);
      // emplace reports false in second when the cell is already in the set, which would mean two
      // slots sharing it.
      EXPECT_TRUE(seen.emplace(cell->column, cell->row).second) << slot;
      EXPECT_EQ(grid.nearestSlot(kCells.cornerOf(*cell)), slot);
    }
  }
}

TEST(DesktopGridFlowTest, AnotherFlowNeedsItsColumns) {
  // The columns stay 0 here. The default flow counts leftwards from topRight and can do without
  // them, but a flow that starts at the left must know how many columns away its first one is.
  DesktopGrid grid{{1360, 105}, 6, 130, 112};
  EXPECT_TRUE(grid.isUsable());
  grid.flow = QueueFlow::leftTopDownThenRight;
  EXPECT_FALSE(grid.isUsable());
  grid.columns = 10;
  EXPECT_TRUE(grid.isUsable());
}

}  // namespace
}  // namespace tessary
