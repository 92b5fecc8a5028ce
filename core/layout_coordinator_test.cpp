// Tests of the layout coordinator against the shared fakes of its seams, and of the
// file-existence test of a restore.
#include "core/layout_coordinator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "core/testing/examples.h"
#include "core/testing/fakes.h"

namespace tessary {
namespace {

using fakes::CallLog;
using fakes::MemorySnapshots;
using fakes::RecordingPositioning;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// One value for each step that a test makes fail. The type is unrelated to the errors the
// coordinator throws itself, so a match shows that the fake's own exception came through
// unchanged.
enum class FakeError { inventory, positions, move };

const Rect kPrimaryBounds{{0, 0}, {1440, 900}};
using examples::kGrid;

using examples::desktopURL;

// The coordinator sorts by date added unless told otherwise, so added decides the place in the
// queue: the smaller number comes first. Tests list items in another order where they want to show
// the sorting.
DesktopItem file(const std::string& name, double added) {
  return DesktopItem{desktopURL(name), Date{added}, std::nullopt, std::nullopt, false};
}

// The error a call throws, or nothing.
template <typename Error, typename Call>
std::optional<Error> thrownBy(Call call) {
  // Only an exception of type Error is caught. One of another type leaves the function and fails
  // the test, and a call that returns gives nothing, which compares unequal to any expected error.
  try {
    call();
  } catch (Error error) {
    return error;
  }
  return std::nullopt;
}

// The fixture keeps the fakes, and each coordinator it builds shares them. A second coordinator
// therefore sees the icons where the first one left them, and one log shows the order of calls
// across inventory, positioning and snapshots.
class LayoutCoordinatorTest : public ::testing::Test {
 protected:
  LayoutCoordinator coordinator(std::vector<DesktopItem> items, bool confirmed = true) {
    // Aggregate initialization, so the values follow the order of the fields in LayoutCoordinator;
    // a field inserted before isFinderLayoutConfirmed has to be added here too. The later fields
    // keep their defaults, among them fileExists, which asks the real file system: tests that put
    // a layout back replace it.
    return LayoutCoordinator{fakes::fixedInventory(std::move(items), log), positioning,
                             snapshots, kPrimaryBounds, kGrid, confirmed};
  }

  // Declared before the two fakes because members are initialized in the order of their
  // declaration and both fakes are handed this pointer.
  std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
  std::shared_ptr<RecordingPositioning> positioning =
      std::make_shared<RecordingPositioning>(PositionMap{}, log);
  std::shared_ptr<MemorySnapshots> snapshots =
      std::make_shared<MemorySnapshots>(std::nullopt, log);
};

TEST_F(LayoutCoordinatorTest, UnconfirmedFinderLayoutAsksNothing) {
  positioning->positions = {{desktopURL("a"), unplacedPosition}};
  const auto error = thrownBy<LayoutCoordinatorError>(
      [&] { coordinator({file("a", 1)}, false).arrange(true); });
  EXPECT_EQ(error, LayoutCoordinatorError::finderLayoutConfirmationRequired);
  // The confirmation is checked before anything else in arrange, so not even the inventory is
  // read.
  EXPECT_THAT(log->calls, IsEmpty());
}

TEST_F(LayoutCoordinatorTest, ArrangesCandidatesAndSavesWhereTheyStoodFirst) {
  const Point elsewhere{400, 300};
  positioning->positions = {
      {desktopURL("in place"), kGrid.slotPoint(0)},
      {desktopURL("moves"), elsewhere},
      {desktopURL("new"), unplacedPosition},
      {desktopURL("other display"), {-500, 200}},
  };
  // Listed out of date order on purpose. The positions are requested in this order, while the
  // slots follow the dates: "in place" (1) keeps slot 0, "moves" (2) gets slot 1 and "new" (3)
  // slot 2. "other display" has the earliest date but takes no slot, since it stands outside the
  // primary display and on no slot point. "unreported" has no position and joins no queue.
  const std::vector<DesktopItem> items = {file("new", 3), file("other display", 0),
                                          file("moves", 2), file("in place", 1),
                                          file("unreported", 4)};
  coordinator(items).arrange(true);

  // The order matters: with the snapshot saved before the move, a move that breaks off halfway can
  // still be undone.
  EXPECT_THAT(log->calls, ElementsAre("inventory", "currentPositions", "saveSnapshot",
                                      "applyPlacements"));
  ASSERT_EQ(positioning->positionRequests.size(), 1u);
  EXPECT_THAT(positioning->positionRequests[0],
              ElementsAre(desktopURL("new"), desktopURL("other display"), desktopURL("moves"),
                          desktopURL("in place"), desktopURL("unreported")));
  // Every candidate on the display, also the one that does not move; not the unplaced one.
  ASSERT_TRUE(snapshots->stored.has_value());
  EXPECT_EQ(*snapshots->stored, (PositionMap{{desktopURL("in place"), kGrid.slotPoint(0)},
                                             {desktopURL("moves"), elsewhere}}));
  ASSERT_EQ(positioning->appliedPlacements.size(), 1u);
  EXPECT_THAT(positioning->appliedPlacements[0],
              ElementsAre(DesktopPlacement{desktopURL("moves"), kGrid.slotPoint(1)},
                          DesktopPlacement{desktopURL("new"), kGrid.slotPoint(2)}));
}

TEST_F(LayoutCoordinatorTest, TheOutcomeHoldsWhereEveryItemThatTookPartStandsAfterwards) {
  positioning->positions = {
      {desktopURL("in place"), kGrid.slotPoint(0)},
      {desktopURL("kept"), {400, 300}},
      {desktopURL("new"), unplacedPosition},
      {desktopURL("other display"), {-500, 200}},
  };
  const std::vector<DesktopItem> items = {file("in place", 1), file("kept", 2), file("new", 3),
                                          file("other display", 0), file("unreported", 4)};
  // The outcome starts from the positions read and is then overwritten by the planned moves.
  // "kept" is entered at {400, 300} and replaced by slot 1; "new" was unplaced and enters only
  // through its move to slot 2.
  EXPECT_EQ(coordinator(items).arrange(true).arranged,
            (PositionMap{{desktopURL("in place"), kGrid.slotPoint(0)},
                         {desktopURL("kept"), kGrid.slotPoint(1)},
                         {desktopURL("new"), kGrid.slotPoint(2)}}));
  // The first run moved the icons in the fake, so the positions are set afresh. "new" and "other
  // display" are no longer reported, which takes them out of the second outcome.
  positioning->positions = {{desktopURL("in place"), kGrid.slotPoint(0)},
                            {desktopURL("kept"), {400, 300}}};
  // Nothing moves in keep-gaps mode: the layout is where they stand.
  EXPECT_EQ(coordinator(items).arrange(false).arranged,
            (PositionMap{{desktopURL("in place"), kGrid.slotPoint(0)},
                         {desktopURL("kept"), {400, 300}}}));
}

TEST_F(LayoutCoordinatorTest, ALayoutToPutBackMovesFirstAndTheQueuePlacesWhatItDoesNotHold) {
  // The desktop moved "a" and "b" while the display had another size; "gone" was deleted.
  positioning->positions = {{desktopURL("a"), {100, 100}},
                            {desktopURL("b"), {200, 200}},
                            {desktopURL("new"), unplacedPosition}};
  const PositionMap layout = {{desktopURL("a"), {400, 300}},
                              {desktopURL("b"), kGrid.slotPoint(0)},
                              {desktopURL("gone"), {10, 10}}};
  // A layout to put back moves icons as well, so it has to wait for the confirmation: the refused
  // run leaves the log empty.
  LayoutCoordinator unconfirmed = coordinator({file("a", 1)}, false);
  unconfirmed.layoutToPutBack = layout;
  EXPECT_TRUE(thrownBy<LayoutCoordinatorError>([&] { unconfirmed.arrange(false); }));
  EXPECT_THAT(log->calls, IsEmpty());

  LayoutCoordinator arrangement = coordinator({file("a", 1), file("b", 2), file("new", 3)});
  arrangement.layoutToPutBack = layout;
  // This entry passes the file test below, so only the pin can keep it from being moved. arrange
  // erases held items from its own copy of the layout before restoring it.
  arrangement.layoutToPutBack->emplace(desktopURL("pinned since"), Point{20, 20});
  AppSettings pins;
  pins.pinnedItems = {"pinned since"};
  arrangement.held = HeldItems(pins, URL::fileURL("/home/ada/Desktop", true));
  // The default would look for these files on the machine that runs the test. Here everything
  // exists except "gone", which the restore then drops.
  arrangement.fileExists = [](const std::string& path) { return !path.ends_with("gone"); };
  const ArrangementOutcome outcome = arrangement.arrange(false);

  // The first applyPlacements puts the layout back and comes before the positions are read. Were
  // the order reversed, the queue would plan from {100, 100} and {200, 200}, where the icons no
  // longer stand.
  EXPECT_THAT(log->calls, ElementsAre("applyPlacements", "inventory", "currentPositions",
                                      "saveSnapshot", "applyPlacements"));
  ASSERT_EQ(positioning->appliedPlacements.size(), 2u);
  // The order is left open because restoreLayout lists the moves as the map yields them.
  EXPECT_THAT(positioning->appliedPlacements[0],
              UnorderedElementsAre(DesktopPlacement{desktopURL("a"), {400, 300}},
                                   DesktopPlacement{desktopURL("b"), kGrid.slotPoint(0)}));
  // "b" is back on slot 0, so "new" gets slot 1. "a" stays at {400, 300}, off the first slots,
  // because this run keeps gaps.
  EXPECT_THAT(positioning->appliedPlacements[1],
              ElementsAre(DesktopPlacement{desktopURL("new"), kGrid.slotPoint(1)}));
  EXPECT_EQ(outcome.arranged, (PositionMap{{desktopURL("a"), {400, 300}},
                                           {desktopURL("b"), kGrid.slotPoint(0)},
                                           {desktopURL("new"), kGrid.slotPoint(1)}}));
}

TEST_F(LayoutCoordinatorTest, ItemsTheDesktopCannotBeAskedAboutAreLeftOutAndTheOthersArranged) {
  positioning->positions = {{desktopURL("a"), unplacedPosition},
                            {desktopURL("bad"), {400, 300}},
                            {desktopURL("c"), unplacedPosition}};
  LayoutCoordinator arrangement = coordinator({file("a", 1), file("bad", 2), file("c", 3)});
  // The test is applied to the inventory before the positions are requested, so "bad" does not
  // appear in the request at all. It takes no place in the queue either: "c" follows "a" directly,
  // on slot 1.
  arrangement.isPlaceable = [](const URL& url) { return url != desktopURL("bad"); };
  const ArrangementOutcome outcome = arrangement.arrange(true);

  EXPECT_THAT(outcome.leftOut, ElementsAre(desktopURL("bad")));
  ASSERT_EQ(positioning->positionRequests.size(), 1u);
  EXPECT_THAT(positioning->positionRequests[0], ElementsAre(desktopURL("a"), desktopURL("c")));
  ASSERT_EQ(positioning->appliedPlacements.size(), 1u);
  EXPECT_THAT(positioning->appliedPlacements[0],
              ElementsAre(DesktopPlacement{desktopURL("a"), kGrid.slotPoint(0)},
                          DesktopPlacement{desktopURL("c"), kGrid.slotPoint(1)}));
  EXPECT_EQ(positioning->positions.at(desktopURL("bad")), (Point{400, 300}));
}

TEST_F(LayoutCoordinatorTest, KeepGapsModePlacesOnlyUnplacedIcons) {
  positioning->positions = {{desktopURL("a"), {400, 300}}, {desktopURL("b"), unplacedPosition}};
  coordinator({file("a", 1), file("b", 2)}).arrange(false);
  ASSERT_EQ(positioning->appliedPlacements.size(), 1u);
  // "b" takes slot 0 although "a" has the earlier date: with gaps kept, an icon that already has a
  // place is not moved into the queue. The snapshot records "a" all the same, since it takes part,
  // but not "b", which has no earlier place to return to.
  EXPECT_THAT(positioning->appliedPlacements[0],
              ElementsAre(DesktopPlacement{desktopURL("b"), kGrid.slotPoint(0)}));
  EXPECT_EQ(snapshots->stored, (PositionMap{{desktopURL("a"), {400, 300}}}));
}

TEST_F(LayoutCoordinatorTest, NothingToMoveSavesAndSendsNothing) {
  // Saving here would replace the snapshot that undoes the last real arrangement with one that
  // undoes nothing, so arrange returns before the save when the plan is empty.
  const PositionMap old = {{desktopURL("earlier"), {1, 2}}};
  snapshots->stored = old;
  struct Case {
    const char* name;
    std::vector<DesktopItem> items;
    PositionMap positions;
  };
  // The last row stands at x = 1440, the first x outside a display 1440 wide: the far edges do not
  // belong to a display.
  const Case cases[] = {
      {"empty desktop", {}, {}},
      {"no reported positions", {file("a", 1), file("b", 2)}, {}},
      {"everything in place",
       {file("a", 1), file("b", 2)},
       {{desktopURL("a"), kGrid.slotPoint(0)}, {desktopURL("b"), kGrid.slotPoint(1)}}},
      {"only icons on another display",
       {file("a", 1)},
       {{desktopURL("a"), {1440, 10}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture lives through the whole loop, so the calls of the previous case have to go. The
    // stored snapshot is not reset, because no case may change it.
    log->calls.clear();
    positioning->positions = c.positions;
    coordinator(c.items).arrange(true);
    EXPECT_THAT(log->calls, ElementsAre("inventory", "currentPositions"));
    EXPECT_EQ(snapshots->stored, old);
  }
}

TEST(IsCandidateTest, ReportedOnThePrimaryDisplayUnplacedOrExactlyOnASlot) {
  const DesktopItem item = file("a", 1);
  // Slot 6 * 12 is the top of the 13th column, beyond the display's left edge.
  const Point beyondTheEdge = kGrid.slotPoint(6 * 12);
  ASSERT_LT(beyondTheEdge.x, 0);
  // The rows with an empty Rect keep two rules apart: such a display contains not even its origin,
  // yet the unplaced marker still counts. "below the last row" lies six steps of 112 under the top
  // of a column of six rows, where a seventh row would be. Only the last row replaces the default
  // grid.
  struct Case {
    const char* name;
    std::optional<Point> position;
    Rect bounds;
    bool candidate;
    DesktopGrid grid = kGrid;
  };
  const Case cases[] = {
      {"not reported", std::nullopt, kPrimaryBounds, false},
      {"origin is inside", Point{0, 0}, kPrimaryBounds, true},
      {"x = width is outside", Point{1440, 10}, kPrimaryBounds, false},
      {"y = height is outside", Point{10, 900}, kPrimaryBounds, false},
      {"just inside the far corner", Point{1439.5, 899.5}, kPrimaryBounds, true},
      {"left of the display", Point{-0.5, 10}, kPrimaryBounds, false},
      {"the unplaced marker", unplacedPosition, kPrimaryBounds, true},
      {"next to the marker", Point{-1, 0}, kPrimaryBounds, false},
      {"the marker without a display", unplacedPosition, Rect{}, true},
      {"origin without a display", Point{0, 0}, Rect{}, false},
      {"a slot beyond the left edge", beyondTheEdge, kPrimaryBounds, true},
      {"a slot far beyond the left edge", kGrid.slotPoint(6 * 1000 + 5), kPrimaryBounds, true},
      {"next to a slot beyond the edge", Point{beyondTheEdge.x + 0.5, beyondTheEdge.y},
       kPrimaryBounds, false},
      {"below the last row beyond the edge", Point{beyondTheEdge.x, beyondTheEdge.y + 6 * 112},
       kPrimaryBounds, false},
      {"a slot point of an unusable grid", beyondTheEdge, kPrimaryBounds, false, DesktopGrid{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PositionMap positions;
    // A missing position means no entry in the map, which differs from an entry holding the
    // unplaced marker: the first is no candidate, the second is.
    if (c.position) positions.emplace(item.url, *c.position);
    EXPECT_EQ(isCandidate(item, positions, c.bounds, c.grid), c.candidate);
  }
}

// GNOME with the primary 1920x1080 monitor right of a 1280x1024 one: the desktop icons
// extension's 15 x 9 cells below the top bar of the primary, the other monitor left of it,
// where the default flow's slots run on past the left edge.
TEST_F(LayoutCoordinatorTest, IconsOnADisplayLeftOfThePrimaryOneStayWhereTheyAre) {
  const CellGrid cells{{0, 32}, {128, 116}, 15, 9};
  const DesktopGrid grid = makeDesktopGrid({{0, 0}, {1920, 1080}}, {{0, 0}, {1920, 1048}}, 116,
                                           128, cells);
  const Rect leftDisplay{{-1280, 0}, {1280, 1024}};
  const Point onLeftInARow{-1150, 258};    // in a cell of the slots' third row
  const Point onLeftAboveTheRows{-1150, 2};
  positioning->positions = {{desktopURL("left in a row"), onLeftInARow},
                            {desktopURL("left above"), onLeftAboveTheRows},
                            {desktopURL("moves"), {1000, 500}},
                            {desktopURL("new"), unplacedPosition}};
  LayoutCoordinator arrangement =
      coordinator({file("left in a row", 1), file("left above", 2), file("moves", 3),
                   file("new", 4)});
  arrangement.primaryBounds = {{0, 0}, {1920, 1080}};
  arrangement.grid = grid;
  // Given without a grid, so the left display holds no queue. An icon inside its frame is settled
  // by that frame before any slot is compared. Otherwise "left in a row", with the earliest date
  // and exactly on a slot point, would be drawn into the primary's queue.
  arrangement.otherDisplays = {{leftDisplay}};
  arrangement.arrange(true);

  ASSERT_EQ(positioning->appliedPlacements.size(), 1u);
  // The two icons on the left have dates 1 and 2 but use up no slots, so "moves" and "new" start
  // the queue at 0.
  EXPECT_THAT(positioning->appliedPlacements[0],
              ElementsAre(DesktopPlacement{desktopURL("moves"), grid.slotPoint(0)},
                          DesktopPlacement{desktopURL("new"), grid.slotPoint(1)}));
  EXPECT_EQ(snapshots->stored, (PositionMap{{desktopURL("moves"), {1000, 500}}}));

  // Without the other display the same point is an overflow slot of the queue.
  ASSERT_TRUE(grid.isSlotPoint(onLeftInARow));
  // The empty primary bounds contain no point, so the slot rule alone can make this icon a
  // candidate. Naming the left display turns the answer round, because its frame is tested before
  // the slots.
  EXPECT_TRUE(isCandidate(file("left in a row", 1), positioning->positions, {}, grid));
  EXPECT_FALSE(isCandidate(file("left in a row", 1), positioning->positions, {}, grid,
                           {{leftDisplay}}));
}

// The worked example's display with a 1280 x 1024 one right of it: with a queue on each, every
// icon joins the queue of the display it stands on, one on no display the primary's.
TEST_F(LayoutCoordinatorTest, EachDisplayArrangesTheIconsThatStandOnIt) {
  // The screen's y runs up from the bottom of the primary, the desktop's y down from its top: 900
  // - (-124 + 1024) = 0. This is why the same display has its origin at {1440, 0} in rightBounds.
  const Screen right{{{1440, -124}, {1280, 1024}}, {{1440, -124}, {1280, 1024}}};
  const DesktopGrid rightGrid = makeDisplayGrid(right, kPrimaryBounds, 112, 130);
  const Rect rightBounds{{1440, 0}, {1280, 1024}};
  positioning->positions = {{desktopURL("primary late"), {400, 300}},
                            {desktopURL("right early"), {2000, 500}},
                            {desktopURL("right late"), {1500, 900}},
                            {desktopURL("nowhere"), {-900, 2000}},
                            {desktopURL("new"), unplacedPosition}};
  const std::vector<DesktopItem> items = {file("primary late", 5), file("right early", 1),
                                          file("right late", 6), file("nowhere", 3),
                                          file("new", 4)};
  LayoutCoordinator arrangement = coordinator(items);
  arrangement.otherDisplays = {{rightBounds, rightGrid}};
  // Needed for "nowhere": {-900, 2000} lies on no display and on no slot of either queue, and
  // without this flag the icon would take part in none.
  arrangement.offDisplayJoinsPrimary = true;
  arrangement.arrange(true);

  ASSERT_EQ(positioning->appliedPlacements.size(), 1u);
  // The moves come queue by queue, the primary's first, and each queue counts from its own slot 0.
  // Dates 3, 4 and 5 fill the primary's slots 0 to 2; dates 1 and 6 fill slots 0 and 1 on the
  // right. "right early" is the oldest of all, yet takes no slot on the primary.
  EXPECT_THAT(positioning->appliedPlacements[0],
              ElementsAre(DesktopPlacement{desktopURL("nowhere"), kGrid.slotPoint(0)},
                          DesktopPlacement{desktopURL("new"), kGrid.slotPoint(1)},
                          DesktopPlacement{desktopURL("primary late"), kGrid.slotPoint(2)},
                          DesktopPlacement{desktopURL("right early"), rightGrid.slotPoint(0)},
                          DesktopPlacement{desktopURL("right late"), rightGrid.slotPoint(1)}));
  // One snapshot covers the queues of both displays, so a single restore undoes the whole
  // arrangement. "new" is left out because it was unplaced.
  EXPECT_EQ(*snapshots->stored, (PositionMap{{desktopURL("primary late"), {400, 300}},
                                             {desktopURL("right early"), {2000, 500}},
                                             {desktopURL("right late"), {1500, 900}},
                                             {desktopURL("nowhere"), {-900, 2000}}}));

  // Arranged again, nothing moves: each icon stands on a slot of its own display's queue.
  const PositionMap arranged = positioning->positions;
  arrangement.arrange(true);
  // Still the one list of moves from the first run: the second sent nothing.
  EXPECT_EQ(positioning->appliedPlacements.size(), 1u);
  EXPECT_EQ(positioning->positions, arranged);
}

// Pinned and excluded icons stay, uncounted, and each display's queue skips the slot one of
// them stands on in that queue; the other display's queue keeps that slot number.
TEST_F(LayoutCoordinatorTest, HeldIconsStayAndHoldTheirSlotInTheQueueOfTheirDisplay) {
  const Screen right{{{1440, -124}, {1280, 1024}}, {{1440, -124}, {1280, 1024}}};
  const DesktopGrid rightGrid = makeDisplayGrid(right, kPrimaryBounds, 112, 130);
  positioning->positions = {{desktopURL("a"), {400, 300}},
                            {desktopURL("pinned"), rightGrid.slotPoint(0)},
                            {desktopURL("draft.tmp"), kGrid.slotPoint(1)},
                            {desktopURL("b"), {2000, 500}},
                            {desktopURL("c"), unplacedPosition},
                            {desktopURL("d"), {1500, 900}}};
  const std::vector<DesktopItem> items = {file("a", 1), file("pinned", 2), file("draft.tmp", 3),
                                          file("b", 4), file("c", 5), file("d", 6)};
  AppSettings settings;
  settings.pinnedItems = {"pinned"};
  settings.excludedPatterns = {"*.tmp"};
  LayoutCoordinator arrangement = coordinator(items);
  arrangement.otherDisplays = {{{{1440, 0}, {1280, 1024}}, rightGrid}};
  arrangement.held = HeldItems(settings, URL::fileURL("/home/ada/Desktop", true));
  // Each display has one held slot, with a different number. On the primary, slot 1 is held, so
  // "a" and "c" get 0 and 2; on the right, slot 0 is held, so "b" and "d" get 1 and 2. If the held
  // slots were pooled, both queues would skip 0 and 1. The second pass, which keeps gaps, finds
  // everything in place.
  for (const bool fillGaps : {true, false}) {
    SCOPED_TRACE(fillGaps);
    arrangement.arrange(fillGaps);
    EXPECT_EQ(positioning->positions.at(desktopURL("pinned")), rightGrid.slotPoint(0));
    EXPECT_EQ(positioning->positions.at(desktopURL("draft.tmp")), kGrid.slotPoint(1));
    EXPECT_EQ(positioning->positions.at(desktopURL("a")), kGrid.slotPoint(0));
    EXPECT_EQ(positioning->positions.at(desktopURL("c")), kGrid.slotPoint(2));
    EXPECT_EQ(positioning->positions.at(desktopURL("b")), rightGrid.slotPoint(1));
    EXPECT_EQ(positioning->positions.at(desktopURL("d")), rightGrid.slotPoint(2));
  }
  ASSERT_EQ(positioning->appliedPlacements.size(), 1u) << "arranged again, nothing moves";
  // A held icon takes part in no queue and is therefore absent from the snapshot. A later restore
  // does not move it, even if the user has moved it in the meantime.
  EXPECT_FALSE(snapshots->stored->contains(desktopURL("pinned")));
  EXPECT_FALSE(snapshots->stored->contains(desktopURL("draft.tmp")));
}

TEST(DisplayQueuesTest, AnIconJoinsTheQueueOfTheDisplayItStandsOn) {
  const Screen right{{{1440, -124}, {1280, 1024}}, {{1440, -124}, {1280, 1024}}};
  const DesktopGrid rightGrid = makeDisplayGrid(right, kPrimaryBounds, 112, 130);
  const Rect rightBounds{{1440, 0}, {1280, 1024}};
  const Rect leftBounds{{-1000, 0}, {1000, 800}};
  // The slots past the left edge of each display: on the left display, and on none.
  const Point pastPrimary = kGrid.slotPoint(6 * 12);
  const Point farPastPrimary = kGrid.slotPoint(6 * 30);
  const Point pastRightOntoPrimary = rightGrid.slotPoint(9 * 12);
  // The table depends on where these slots fall, so the geometry is asserted first. If the grids
  // changed, the test would stop here instead of failing in rows whose names no longer fit.
  ASSERT_TRUE(leftBounds.contains(pastPrimary));
  ASSERT_TRUE(kPrimaryBounds.contains(pastRightOntoPrimary));
  const Point pastEverything = rightGrid.slotPoint(8 * 21 + 7);  // left of the primary, low
  ASSERT_FALSE(leftBounds.contains(pastEverything) || kPrimaryBounds.contains(pastEverything));
  struct Case {
    const char* name;
    Point position;
    bool withQueues;            // the right display holds one, off-display icons join the primary
    std::optional<std::size_t> queue;  // 0 the primary's, 1 the right display's
  };
  // The rows follow the order of the tests in queueAt: the frame of a display decides before any
  // slot point, and a slot point before the flag for icons on no display. So a slot of the
  // primary's queue on the left display joins nothing, and a slot of the right's queue on no
  // display joins the right one although the flag would send it to the primary.
  const Case cases[] = {
      {"on the primary", {400, 300}, false, 0},
      {"unplaced", unplacedPosition, false, 0},
      {"on the right, no queue there", {2000, 500}, false, std::nullopt},
      {"on the right", {2000, 500}, true, 1},
      {"on the left, which holds none", {-500, 300}, true, std::nullopt},
      {"a primary slot on the left display", pastPrimary, true, std::nullopt},
      {"a primary slot on no display", farPastPrimary, false, 0},
      {"on no display", {-900, 2000}, false, std::nullopt},
      {"on no display, joining the primary", {-900, 2000}, true, 0},
      {"a slot of the right's past its edge, on the primary", pastRightOntoPrimary, true, 0},
      {"a slot of the right's on no display", pastEverything, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DesktopItem item = file("a", 1);
    const PositionMap positions = {{item.url, c.position}};
    std::vector<OtherDisplay> others = {{rightBounds}, {leftBounds}};
    if (c.withQueues) others[0].grid = rightGrid;
    const std::vector<DisplayQueue> queues =
        displayQueues({item}, positions, kPrimaryBounds, kGrid, others, c.withQueues);
    // The primary's queue exists even when it is empty, and a display without a grid adds none.
    // The left display is therefore not counted, and index 1 is the right display's queue.
    ASSERT_EQ(queues.size(), c.withQueues ? 2u : 1u);
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < queues.size(); ++i) {
      if (!queues[i].items.empty()) found = i;
    }
    EXPECT_EQ(found, c.queue);
    // isCandidate answers for a desktop where only the primary holds a queue and icons on no
    // display are left alone. With queues on, the two functions may differ: pastEverything is one
    // such row.
    if (!c.withQueues) {
      EXPECT_EQ(isCandidate(item, positions, kPrimaryBounds, kGrid, others), c.queue == 0u);
    }
  }
  // Even with the flag set, an item that has no reported position joins no queue.
  EXPECT_TRUE(displayQueues({file("a", 1)}, {}, kPrimaryBounds, kGrid, {}, true)[0].items.empty());
}

TEST_F(LayoutCoordinatorTest, MoreIconsThanTheDisplayHoldsNeverShareASlot) {
  // 2,000 entries on a display of 66 slots: most of the queue stands beyond the left edge.
  // Entries arrive between the arrangements, in both modes.
  for (const bool fillGaps : {true, false}) {
    SCOPED_TRACE(fillGaps ? "closing gaps" : "keeping gaps");
    // emplace below does not overwrite. Without this, the second mode would find the same names
    // already on the slots that the first mode gave them and would have nothing to place.
    positioning->positions.clear();
    std::vector<DesktopItem> items;
    for (int round = 0; round < 4; ++round) {
      for (int i = 0; i < 500; ++i) {
        const std::string name = "entry " + std::to_string(items.size());
        // The running count is both name and date, so each round of 500 queues up behind the
        // earlier ones.
        items.push_back(file(name, static_cast<double>(items.size())));
        positioning->positions.emplace(desktopURL(name), unplacedPosition);
      }
      // From the second round on, the icons past slot 66 stand on no display and are recognized
      // only as exact slot points. If that failed, they would drop out of the queue and new
      // entries could be put on top of them.
      coordinator(items).arrange(fillGaps);
    }
    std::set<std::pair<double, double>> taken;
    for (const auto& [url, point] : positioning->positions) {
      ASSERT_NE(point, unplacedPosition) << url.path();
      // The exact comparison of coordinates is enough: two icons given the same slot number get
      // the same point from slotPoint, so insert would report the second one as already present.
      EXPECT_TRUE(taken.insert({point.x, point.y}).second) << url.path() << " shares a slot";
    }
    EXPECT_EQ(taken.size(), items.size());
  }
}

TEST_F(LayoutCoordinatorTest, FailuresPassThroughAndStopTheRun) {
  positioning->positions = {{desktopURL("a"), unplacedPosition}};

  const LayoutCoordinator failingInventory{[]() -> std::vector<DesktopItem> {
                                             throw FakeError::inventory;
                                           },
                                           positioning, snapshots, kPrimaryBounds, kGrid, true};
  EXPECT_EQ(thrownBy<FakeError>([&] { failingInventory.arrange(true); }), FakeError::inventory);
  // The throwing inventory writes nothing to the log, so the empty log shows that neither the
  // positioning nor the snapshots were reached.
  EXPECT_THAT(log->calls, IsEmpty());

  positioning->positionsError = std::make_exception_ptr(FakeError::positions);
  EXPECT_EQ(thrownBy<FakeError>([&] { coordinator({file("a", 1)}).arrange(true); }),
            FakeError::positions);
  EXPECT_THAT(log->calls, ElementsAre("inventory", "currentPositions"));
  positioning->positionsError = nullptr;

  log->calls.clear();
  LayoutCoordinator unusable = coordinator({file("a", 1)});
  // "a" is unplaced and joins the primary's queue without a look at the grid, so the error comes
  // from planning. That is after the positions are read and before the save, which is why no
  // snapshot exists afterwards.
  unusable.grid.rows = 0;
  EXPECT_EQ(thrownBy<LayoutError>([&] { unusable.arrange(true); }), LayoutError::invalidGrid);
  EXPECT_THAT(log->calls, ElementsAre("inventory", "currentPositions"));
  EXPECT_FALSE(snapshots->stored.has_value());
}

TEST_F(LayoutCoordinatorTest, AFailingMoveKeepsTheNewSnapshotOnlyWhenAnIconMoved) {
  const PositionMap earlier{{desktopURL("earlier"), {1, 2}}};
  const PositionMap current{{desktopURL("a"), {400, 300}}, {desktopURL("b"), {700, 500}}};
  struct Case {
    const char* name;
    std::optional<PositionMap> before;
    std::size_t moved;
    bool desktopAnswersAfterwards;
    PositionMap after;
  };
  // arrange saves the current positions, the move fails, and the desktop is asked again. If every
  // icon is reported where it was, the save is reverted; a revert with no snapshot before leaves
  // an empty map, not nothing. If one icon moved, or the desktop cannot answer, the new snapshot
  // stays. In the last row it equals where the icons still stand, so restoring it would do no
  // harm.
  const Case cases[] = {
      {"nothing moved: the last good snapshot stays", earlier, 0, true, earlier},
      {"nothing moved and no snapshot before: an empty one", std::nullopt, 0, true, {}},
      {"one icon moved: the new snapshot undoes it", earlier, 1, true, current},
      {"the desktop cannot tell afterwards: the new snapshot", earlier, 0, false, current},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log->calls.clear();
    snapshots->stored = c.before;
    positioning->positions = current;
    positioning->positionsError = nullptr;
    positioning->applyError = std::make_exception_ptr(FakeError::move);
    positioning->movesBeforeError = c.moved;
    // The error is set only once the move has been tried. Set earlier, it would already fail the
    // first reading of the positions, and arrange would not get as far as the save.
    positioning->afterApply = [&] {
      if (!c.desktopAnswersAfterwards) {
        positioning->positionsError = std::make_exception_ptr(FakeError::positions);
      }
    };
    // The caller gets the error of the move, also in the last case, where the question asked
    // afterwards throws an error of its own that is swallowed.
    EXPECT_EQ(thrownBy<FakeError>([&] { coordinator({file("a", 1), file("b", 2)}).arrange(true); }),
              FakeError::move);
    EXPECT_EQ(snapshots->stored, c.after);
  }
  // The log is cleared at the start of each case, so these are the calls of the last one. The
  // second "currentPositions" is the check whether anything moved.
  EXPECT_THAT(log->calls, ElementsAre("inventory", "currentPositions", "saveSnapshot",
                                      "applyPlacements", "currentPositions"));
}

TEST_F(LayoutCoordinatorTest, ArrangeThenRestorePutsIconsBack) {
  // Also the icon the queue had put on a slot beyond the display's edge.
  const PositionMap before = {{desktopURL("a"), {400, 300}},
                              {desktopURL("b"), {700, 500}},
                              {desktopURL("beyond"), kGrid.slotPoint(6 * 12)}};
  positioning->positions = before;
  LayoutCoordinator arrangement =
      coordinator({file("a", 1), file("b", 2), file("beyond", 3)});
  // The icons have no files behind them, and with the default test the restore would drop all
  // three.
  arrangement.fileExists = [](const std::string&) { return true; };
  arrangement.arrange(true);
  EXPECT_EQ(positioning->positions.at(desktopURL("a")), kGrid.slotPoint(0));
  // Slot 72 lies beyond the edge, but as an exact slot point it keeps its icon in the queue, where
  // the third date leads to slot 2.
  EXPECT_EQ(positioning->positions.at(desktopURL("beyond")), kGrid.slotPoint(2));

  arrangement.restoreLastLayout();
  // The restore sends back the recorded points themselves, not the nearest slots, so "a" returns
  // to {400, 300}. All three icons had a position and took part, so the snapshot covers the whole
  // map.
  EXPECT_EQ(positioning->positions, before);
}

class RestoreTest : public LayoutCoordinatorTest {
 protected:
  // A restore coordinator as the controller builds it would also work unconfirmed and with
  // no usable grid; this one is built so, and its inventory must never be called.
  LayoutCoordinator restorer(std::set<std::string> existing) {
    LayoutCoordinator result{[]() -> std::vector<DesktopItem> { throw FakeError::inventory; },
                             positioning, snapshots, Rect{}, DesktopGrid{}, false};
    result.fileExists = [existing = std::move(existing)](const std::string& path) {
      // Compared as exact text, so a test also fixes the spelling of the path that the restore
      // asks about.
      return existing.count(path) > 0;
    };
    return result;
  }
};

TEST_F(RestoreTest, DropsDeletedFilesAndMovesTheOthers) {
  // The http URL has the same path as "kept", which exists. Only the check for a file URL keeps it
  // from being sent to the desktop.
  const PositionMap saved = {{desktopURL("kept"), {10, 20}},
                             {desktopURL("deleted"), {30, 40}},
                             {URL::fileURL("/home/ada/Desktop/folder/", true), {50, 60}},
                             {*URL::parse("http://example.com/home/ada/Desktop/kept"), {1, 1}}};
  snapshots->stored = saved;
  // The folder is listed without its final "/", although its URL was made with one: path() gives
  // it without, and that is what the existence test receives.
  restorer({"/home/ada/Desktop/kept", "/home/ada/Desktop/folder"}).restoreLastLayout();

  ASSERT_EQ(positioning->appliedPlacements.size(), 1u);
  EXPECT_THAT(positioning->appliedPlacements[0],
              UnorderedElementsAre(
                  DesktopPlacement{desktopURL("kept"), {10, 20}},
                  DesktopPlacement{URL::fileURL("/home/ada/Desktop/folder/", true), {50, 60}}));
  // A restore saves nothing, so the snapshot also keeps the entry of the deleted file and the
  // restore can be repeated.
  EXPECT_EQ(snapshots->stored, saved);
  EXPECT_THAT(log->calls, ElementsAre("loadSnapshot", "applyPlacements"));
}

TEST_F(RestoreTest, WithoutASnapshotOrSurvivingFilesNothingIsSent) {
  // Three ways to have nothing to move: no snapshot, one whose only file is gone, and an empty
  // one. Each run reads the store and stops before the positioning is called.
  restorer({"/home/ada/Desktop/a"}).restoreLastLayout();
  snapshots->stored = PositionMap{{desktopURL("gone"), {10, 20}}};
  restorer({"/home/ada/Desktop/a"}).restoreLastLayout();
  snapshots->stored = PositionMap{};
  restorer({}).restoreLastLayout();
  EXPECT_THAT(log->calls, ElementsAre("loadSnapshot", "loadSnapshot", "loadSnapshot"));
}

TEST_F(RestoreTest, AFailingMovePassesThrough) {
  snapshots->stored = PositionMap{{desktopURL("a"), {10, 20}}};
  positioning->applyError = std::make_exception_ptr(FakeError::move);
  EXPECT_EQ(thrownBy<FakeError>([&] { restorer({"/home/ada/Desktop/a"}).restoreLastLayout(); }),
            FakeError::move);
}

TEST(FileExistsAtPathTest, AsksTheFileSystem) {
  // The process number keeps test runs that happen at the same time out of each other's folder.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() /
      ("tessary_core_exists_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // The temporary stream is closed at the end of this statement, so the file is complete before it
  // is asked about.
  std::ofstream(dir / "a file").put('x');
  std::filesystem::create_symlink(dir / "missing", dir / "dangling");
  // A link to itself cannot be followed: stat would fail on it, as it would on "dangling". lstat
  // reads the link itself and succeeds for both.
  std::filesystem::create_symlink(dir / "loop", dir / "loop");

  EXPECT_TRUE(fileExistsAtPath((dir / "a file").string()));
  EXPECT_TRUE(fileExistsAtPath(dir.string()));
  EXPECT_TRUE(fileExistsAtPath(dir.string() + "/"));
  EXPECT_FALSE(fileExistsAtPath((dir / "missing").string()));
  // A link is restored to its place whatever it points to.
  EXPECT_TRUE(fileExistsAtPath((dir / "dangling").string()));
  EXPECT_TRUE(fileExistsAtPath((dir / "loop").string()));
  EXPECT_FALSE(fileExistsAtPath(""));
  // As a C string this path would end after "a file", which exists, so lstat alone would say yes.
  // The NUL is added as a std::string of length 1 because a literal would end at it.
  EXPECT_FALSE(fileExistsAtPath((dir / "a file").string() + std::string(1, '\0') + "x"));

  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tessary
