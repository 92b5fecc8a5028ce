// Tests of the queue order and of the placements in both modes.
#include "core/queue_planner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <tuple>

#include "core/queue_options.h"
#include "core/testing/examples.h"

namespace tessary {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using examples::kGrid;

using examples::desktopURL;

// Builds small desktops in memory, runs planPlacements on them and compares the returned moves
// with expected ones. The file and volume helpers make the items, plan fixes the root collation
// and holds no slots, and names reduces placements to last path components. Queue order is read
// from close-up runs without positions, where placement i belongs to the item of rank i.
// PlannerReferenceTest checks generated desktops against a simpler algorithm under each listed
// flow and sort key, while the hand-written cases pin down single rules. The cell tests at the end
// use a grid that rounds icons to cells.
DesktopItem file(const std::string& name, std::optional<double> added,
                 std::optional<double> created = std::nullopt) {
  DesktopItem item{desktopURL(name), std::nullopt, std::nullopt, std::nullopt, false};
  if (added) item.dateAdded = Date{*added};
  if (created) item.creationDate = Date{*created};
  return item;
}

DesktopItem volume(const std::string& name) {
  // The trailing slash is not part of the name: lastPathComponent has to give back the bare name,
  // which the expected lists below rely on. With no dates set, queueDate falls through to
  // distantFuture.
  return DesktopItem{URL::fileURL("/media/ada/" + name + "/"), std::nullopt, std::nullopt,
                     std::nullopt, true};
}

// The names' ties under the root collation: the tests' names need no locale's rules.
NameCollation rootNames() { return NameCollation("root"); }

// Leaves heldSlots at its empty default, so tests of held slots call planPlacements directly.
std::vector<DesktopPlacement> plan(const std::vector<DesktopItem>& items,
                                   const PositionMap& positions, bool fillGaps,
                                   const DesktopGrid& grid, SortKey key = SortKey::dateAdded) {
  return planPlacements(items, positions, fillGaps, grid, rootNames(), key);
}

// Keeps the order of the placements, which both modes return by queue rank.
std::vector<std::string> names(const std::vector<DesktopPlacement>& placements) {
  std::vector<std::string> out;
  for (const DesktopPlacement& p : placements) out.push_back(p.url.lastPathComponent());
  return out;
}

// The queue order, read off close-up placements of items that have no position yet.
std::vector<std::string> queueNames(const std::vector<DesktopItem>& items) {
  // With an empty position map no item counts as present, so closeUp skips none of them and the
  // result lists the whole queue.
  return names(plan(items, {}, true, kGrid));
}

// The first item has a creation date earlier than its added date, which shows that the added date
// wins by precedence and not by being the smaller one.
TEST(QueueDateTest, AddedThenCreatedThenDistantFuture) {
  EXPECT_EQ(queueDate(file("a", 5, 3)), Date{5});
  EXPECT_EQ(queueDate(file("a", std::nullopt, 3)), Date{3});
  EXPECT_EQ(queueDate(file("a", std::nullopt)), Date::distantFuture());
  EXPECT_EQ(queueDate(volume("Disk")), Date::distantFuture());
}

TEST(QueueOrderTest, Ordering) {
  struct Case {
    const char* name;
    std::vector<DesktopItem> items;
    std::vector<std::string> expected;
  };
  // An undated file ranks at distantFuture, so it follows even the date 1e9, and u2 precedes u10
  // because digits compare by value. "Report" and "report" compare equal under the collation, so
  // only the input order separates them. That pair appears in both input orders because a single
  // one could also pass with a hidden tie-break on case.
  const Case cases[] = {
      {"earliest added first", {file("b", 20), file("a", 30), file("c", 10)}, {"c", "b", "a"}},
      {"a disk after every file whatever its name",
       {volume("AAA"), file("zzz", std::nullopt), file("yyy", 99)},
       {"yyy", "zzz", "AAA"}},
      {"creation date when no added date",
       {file("a", 10), file("b", std::nullopt, 5), file("c", 7)},
       {"b", "c", "a"}},
      {"undated files after dated ones, by name",
       {file("u2", std::nullopt), file("d", 1e9), file("u10", std::nullopt)},
       {"d", "u2", "u10"}},
      {"equal dates by name, digits by value", {file("file10", 1), file("file2", 1)},
       {"file2", "file10"}},
      {"names case-insensitive", {file("B", 1), file("a", 1), file("C", 1)}, {"a", "B", "C"}},
      {"disks by name", {volume("Zip"), volume("backup"), volume("Archive")},
       {"Archive", "backup", "Zip"}},
      {"equal in every respect keeps inventory order",
       {file("Report", 4), file("x", 1), file("report", 4)},
       {"x", "Report", "report"}},
      {"equal in every respect keeps inventory order, reversed",
       {file("report", 4), file("x", 1), file("Report", 4)},
       {"x", "report", "Report"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(queueNames(c.items), c.expected);
  }
}

// std::stable_sort requires a strict weak ordering. This checks two parts of it over all pairs: no
// item precedes itself, and no two items precede each other. The pairs "a" and "A" tie on
// everything the order looks at, so there both directions must be false.
TEST(QueueOrderTest, PrecedesIsStrict) {
  const std::vector<DesktopItem> items = {file("a", 1),  file("A", 1),       file("b", 1),
                                          file("a", 2),  file("c", std::nullopt, 1),
                                          volume("a"),   volume("A")};
  const QueueOrder precedes(rootNames());
  for (const DesktopItem& a : items) {
    EXPECT_FALSE(precedes(a, a));
    for (const DesktopItem& b : items) {
      EXPECT_FALSE(precedes(a, b) && precedes(b, a))
          << a.url.absoluteString() << " " << b.url.absoluteString();
    }
  }
}

// The planner sorts precomputed keys and looks positions up in batches; its results must be
// those of the plain reading: a stable sort by the predicate, then one walk in queue order,
// on the grid of every start corner and direction.
class PlannerReferenceTest
    : public ::testing::TestWithParam<std::tuple<QueueFlow, SortKey>> {
 protected:
  // Runs before each test on a fresh fixture. It generates the items and positions first and then
  // derives sorted from them, so the tests only read the fields.
  void SetUp() override {
    grid = makeDesktopGrid({{0, 0}, {1440, 900}}, {{0, 70}, {1440, 805}}, 112, 130, {},
                           std::get<0>(GetParam()));
    key = std::get<1>(GetParam());
    // The fixed seed makes a build generate the same items on every run, so a failure can be
    // repeated. Some draws below sit behind a short-circuit, so adding, removing or moving one
    // changes the items that follow.
    std::mt19937 random(7);
    // "file" and "File" differ only in case and so tie under the collation; one stem also brings
    // in bytes outside ASCII.
    const std::vector<std::string> stems = {"file", "File", "report", "R\xC3\xA9sum\xC3\xA9",
                                            "resume", "a", "B"};
    // A name looks like "file11.2". The part after the dot is i % 3, which gives the kind order
    // three types. There are at most 7 * 12 * 3 = 252 different names for 400 items, so names
    // repeat.
    for (int i = 0; i < 400; ++i) {
      const std::string name = stems[random() % stems.size()] + std::to_string(random() % 12) +
                               "." + std::to_string(i % 3);
      // Of the ten values, one makes a disk, one a file without dates, one a file with only a
      // creation date, and seven a file with an added date. Dates come from 0 to 4, so many items
      // tie and the name has to decide.
      const int kind = static_cast<int>(random() % 10);
      if (kind == 0) {
        items.push_back(volume(name));
      } else if (kind == 1) {
        items.push_back(file(name, std::nullopt));
      } else if (kind == 2) {
        items.push_back(file(name, std::nullopt, static_cast<double>(random() % 5)));
      } else {
        items.push_back(file(name, static_cast<double>(random() % 5)));
      }
      // Modification dates and sizes from few values, so that ties occur; some folders.
      if (random() % 6 != 0) items.back().modificationDate = Date{double(random() % 5)};
      // A disk is never made a folder here, and a folder gets no size. Files without a size remain
      // possible, which exercises the planner's rank for unknown sizes.
      items.back().isDirectory = !items.back().isVolume && random() % 5 == 0;
      // Must come after isDirectory is set, because the condition reads it.
      if (!items.back().isDirectory && random() % 6 != 0) items.back().size = random() % 4;
      // Some names twice, under other parents, so that whole-name ties occur.
      if (i % 7 == 0) items.back().url = URL::fileURL("/x" + std::to_string(i) + "/" + name);
      // Has to follow the change of URL above, since positions is keyed by the final URL. The
      // value 3 adds nothing, which leaves the item unreported unless an earlier item with the
      // same URL had a position. emplace keeps the first entry for a repeated URL, and the planner
      // and the reference both look up by URL, so they still agree.
      const int where = static_cast<int>(random() % 4);
      if (where == 0) positions.emplace(items.back().url, unplacedPosition);
      if (where == 1) positions.emplace(items.back().url, grid.slotPoint(random() % 400));
      if (where == 2) positions.emplace(items.back().url, Point{5, 5});
    }
    // The reference order calls QueueOrder on every comparison, whereas the planner sorts rank
    // keys and collation keys. Stability matters on both sides, because tied items must keep their
    // order in items.
    sorted = items;
    std::stable_sort(sorted.begin(), sorted.end(), QueueOrder(rootNames(), key));
  }

  DesktopGrid grid;
  SortKey key = SortKey::dateAdded;
  // In inventory order, which decides between items that tie completely.
  std::vector<DesktopItem> items;
  PositionMap positions;
  // The items in expected queue order; an index into it is the queue rank.
  std::vector<DesktopItem> sorted;
};

// An empty position map makes every item move, so placement i must carry the item of rank i and
// the point of slot i.
TEST_P(PlannerReferenceTest, QueueOrderIsTheStableSortByPrecedes) {
  const std::vector<DesktopPlacement> placements = plan(items, {}, true, grid, key);
  ASSERT_EQ(placements.size(), sorted.size());
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    ASSERT_EQ(placements[i].url, sorted[i].url) << i;
    ASSERT_EQ(placements[i].position, grid.slotPoint(static_cast<std::int64_t>(i))) << i;
  }
}

// Recomputes both modes in one simple walk each. The close-up list takes every item whose reported
// point differs from the slot of its rank; the keep-gaps list hands free slots to unplaced items
// only.
TEST_P(PlannerReferenceTest, BothModesMatchTheirPlainReading) {
  std::vector<DesktopPlacement> closeUp;
  std::set<std::int64_t> occupied;
  for (std::size_t rank = 0; rank < sorted.size(); ++rank) {
    const auto found = positions.find(sorted[rank].url);
    const Point target = grid.slotPoint(static_cast<std::int64_t>(rank));
    // Exact comparison is enough here because generated positions are exact slot points, one fixed
    // point or unplacedPosition. The planner itself asks grid.showsAt.
    if (found == positions.end() || !(found->second == target)) {
      closeUp.push_back({sorted[rank].url, target});
    }
    if (found != positions.end() && !(found->second == unplacedPosition)) {
      // An icon that nearestSlot assigns to no slot blocks nothing. The set absorbs several icons
      // on one slot, which the planner handles by sorting and removing duplicates.
      if (const auto slot = grid.nearestSlot(found->second)) occupied.insert(*slot);
    }
  }
  std::vector<DesktopPlacement> keepGaps;
  std::int64_t cursor = 0;
  for (const DesktopItem& item : sorted) {
    const auto found = positions.find(item.url);
    // An item without a reported position is skipped too: keeping gaps places only icons reported
    // as unplaced.
    if (found == positions.end() || !(found->second == unplacedPosition)) continue;
    while (occupied.count(cursor) > 0) ++cursor;
    // The increment stops the next icon from getting the same slot. The cursor never goes back,
    // since every slot below it is either occupied or already handed out.
    keepGaps.push_back({item.url, grid.slotPoint(cursor++)});
  }
  EXPECT_EQ(plan(items, positions, true, grid, key), closeUp);
  EXPECT_EQ(plan(items, positions, false, grid, key), keepGaps);
  // Guards against an empty comparison: if the generator produced few unplaced icons, the check
  // above would prove little. Changing the odds or the number of items can trip this.
  EXPECT_GT(keepGaps.size(), 50u);
}

// Eight flows times five sort keys give 40 parameters, and each runs both tests of the fixture.
INSTANTIATE_TEST_SUITE_P(
    EveryFlowAndOrder, PlannerReferenceTest,
    ::testing::Combine(::testing::ValuesIn(kAllQueueFlows), ::testing::ValuesIn(kAllSortKeys)),
    [](const ::testing::TestParamInfo<std::tuple<QueueFlow, SortKey>>& info) {
      // GoogleTest needs unique parameter names made of letters, digits and underscores. The
      // stored names satisfy that and give, for example, "rightTopDownThenLeft_dateAdded".
      return std::string(flowName(std::get<0>(info.param))) + "_" +
             std::string(sortKeyName(std::get<1>(info.param)));
    });

// Six items that each order puts differently; the disk last in every one.
TEST(QueueOrderTest, EveryOrder) {
  const auto item = [](const std::string& name, double added, std::optional<double> modified,
                       std::optional<std::uint64_t> size, bool isDirectory) {
    DesktopItem made = file(name, added);
    if (modified) made.modificationDate = Date{*modified};
    made.size = size;
    made.isDirectory = isDirectory;
    return made;
  };
  // The values are picked to separate the orders. The two files of size 100 tie and fall back to
  // their names, "txt" and "TXT" must count as one type, and Notes lacks both a modification date
  // and a size, so it ranks after the files that have them.
  const std::vector<DesktopItem> items = {
      volume("Disk"),
      item("Projects", 50, 10, std::nullopt, true),
      item("b.txt", 10, 40, 300, false),
      item("a.pdf", 30, 20, 100, false),
      item("c.TXT", 20, 30, 100, false),
      item("Notes", 40, std::nullopt, std::nullopt, false),
  };
  struct Case {
    SortKey key;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {SortKey::dateAdded, {"b.txt", "c.TXT", "a.pdf", "Notes", "Projects", "Disk"}},
      {SortKey::name, {"a.pdf", "b.txt", "c.TXT", "Notes", "Projects", "Disk"}},
      // Folders, then no extension, then "pdf", then "txt" whatever its case.
      {SortKey::kind, {"Projects", "Notes", "a.pdf", "b.txt", "c.TXT", "Disk"}},
      {SortKey::dateModified, {"Projects", "a.pdf", "c.TXT", "b.txt", "Notes", "Disk"}},
      // Folders first; equal sizes by name; a file of unknown size after the known ones.
      {SortKey::size, {"Projects", "a.pdf", "c.TXT", "b.txt", "Notes", "Disk"}},
  };
  // Fails when a key joins kAllSortKeys without a matching row here. It compares only the counts,
  // not which keys the rows use.
  ASSERT_EQ(std::size(cases), kAllSortKeys.size());
  for (const Case& c : cases) {
    SCOPED_TRACE(sortKeyName(c.key));
    EXPECT_EQ(names(plan(items, {}, true, kGrid, c.key)), c.expected);
    std::vector<DesktopItem> sorted = items;
    std::stable_sort(sorted.begin(), sorted.end(), QueueOrder(rootNames(), c.key));
    EXPECT_EQ(names(plan(sorted, {}, true, kGrid, c.key)), c.expected);
  }
}

// In "report.final.pdf" the last dot is at index 12, so the extension starts at 13. In "trailing."
// the dot is the last character, and substr at exactly the length is valid and gives an empty
// view.
TEST(QueueOrderTest, TheExtensionIsAfterTheLastDotThatDoesNotStartTheName) {
  EXPECT_EQ(nameExtension("report.final.pdf"), "pdf");
  EXPECT_EQ(nameExtension(".profile"), "");
  EXPECT_EQ(nameExtension("Makefile"), "");
  EXPECT_EQ(nameExtension("trailing."), "");
}

// Close-up must return before it searches for the first moving item, because with no items there
// is nothing to find. Keeping gaps returns early because no icon is unplaced.
TEST(PlanPlacementsTest, EmptyListGivesNothingInBothModes) {
  EXPECT_THAT(plan({}, {}, true, kGrid), IsEmpty());
  EXPECT_THAT(plan({}, {}, false, kGrid), IsEmpty());
}

// Each grid breaks one value: no slots per column, no horizontal step, and a negative vertical
// step. The empty item list is included because the grid has to be rejected even when there is
// nothing to place.
TEST(PlanPlacementsTest, UnusableGridThrowsBeforeAnythingElse) {
  const DesktopGrid unusable[] = {
      {{1360, 105}, 0, 130, 112}, {{1360, 105}, 6, 0, 112}, {{1360, 105}, 6, 130, -1}};
  for (const DesktopGrid& grid : unusable) {
    for (bool fillGaps : {true, false}) {
      for (const std::vector<DesktopItem>& items :
           {std::vector<DesktopItem>{}, std::vector<DesktopItem>{file("a", 1)}}) {
        try {
          plan(items, {}, fillGaps, grid);
          // Reached only when plan returns normally. An exception of another type would pass the
          // catch below and fail the test through GoogleTest.
          ADD_FAILURE() << "no error";
        } catch (LayoutError error) {
          EXPECT_EQ(error, LayoutError::invalidGrid);
        }
      }
    }
  }
}

// Ranks 0 to 4 map to slots 0 to 4, and only "in place" stays. Half a pixel off is enough to be
// moved on this grid, and an item missing from the position map is placed just like an unplaced
// one.
TEST(PlanPlacementsTest, CloseUpMovesOnlyWhatIsNotOnItsSlot) {
  const std::vector<DesktopItem> items = {file("in place", 1), file("half off", 2),
                                          file("unplaced", 3), file("unreported", 4),
                                          file("elsewhere", 5)};
  const PositionMap positions = {
      {desktopURL("in place"), kGrid.slotPoint(0)},
      {desktopURL("half off"), {kGrid.slotPoint(1).x + 0.5, kGrid.slotPoint(1).y}},
      {desktopURL("unplaced"), unplacedPosition},
      {desktopURL("elsewhere"), {10, 10}},
  };
  EXPECT_THAT(plan(items, positions, true, kGrid),
              ElementsAre(DesktopPlacement{desktopURL("half off"), kGrid.slotPoint(1)},
                          DesktopPlacement{desktopURL("unplaced"), kGrid.slotPoint(2)},
                          DesktopPlacement{desktopURL("unreported"), kGrid.slotPoint(3)},
                          DesktopPlacement{desktopURL("elsewhere"), kGrid.slotPoint(4)}));
}

TEST(PlanPlacementsTest, CloseUpAfterADeletionMovesTheLaterItemsUpOneSlot) {
  std::vector<DesktopItem> items;
  PositionMap positions;
  for (int rank = 0; rank < 9; ++rank) {
    const std::string name = "item" + std::to_string(rank);
    items.push_back(file(name, rank));
    positions.emplace(desktopURL(name), kGrid.slotPoint(rank));
  }
  // The position map keeps its entry for item2. The planner looks up only the items it is given,
  // so this leftover has no effect and slot 2 counts as free.
  items.erase(items.begin() + 2);
  const std::vector<DesktopPlacement> placements = plan(items, positions, true, kGrid);
  ASSERT_EQ(placements.size(), 6u);
  for (int rank = 3; rank < 9; ++rank) {
    // Items 0 and 1 keep their slots, so the first placement belongs to item3, which goes from
    // slot 3 to slot 2.
    EXPECT_EQ(placements[rank - 3],
              (DesktopPlacement{desktopURL("item" + std::to_string(rank)),
                                kGrid.slotPoint(rank - 1)}));
  }
  // Slot 6 is the top of the next column to the left.
  EXPECT_EQ(placements[4].position, (Point{1230, 105}));
}

TEST(PlanPlacementsTest, HeldSlotsAreSkippedInBothModes) {
  const std::vector<DesktopItem> items = {file("a", 1), file("b", 2), file("c", 3),
                                          file("new", 4)};
  const PositionMap positions = {{desktopURL("a"), kGrid.slotPoint(0)},
                                 {desktopURL("b"), kGrid.slotPoint(1)},
                                 {desktopURL("c"), kGrid.slotPoint(3)},
                                 {desktopURL("new"), unplacedPosition}};
  // Slots 1 and 2 held (given unsorted, twice and with a negative number that names none).
  const std::vector<std::int64_t> held = {2, 1, 2, -4};
  // The held list reduces to {1, 2}, so ranks 0 to 3 get slots 0, 3, 4 and 5. Item a is already on
  // slot 0 and stays, b leaves the held slot 1 for 3, and c has to make way from 3 to 4.
  EXPECT_THAT(planPlacements(items, positions, true, kGrid, rootNames(), SortKey::dateAdded, held),
              ElementsAre(DesktopPlacement{desktopURL("b"), kGrid.slotPoint(3)},
                          DesktopPlacement{desktopURL("c"), kGrid.slotPoint(4)},
                          DesktopPlacement{desktopURL("new"), kGrid.slotPoint(5)}));
  // Keeping gaps: the new icon takes the first slot that is neither occupied nor held.
  const PositionMap withGap = {{desktopURL("a"), kGrid.slotPoint(0)},
                               {desktopURL("new"), unplacedPosition}};
  EXPECT_THAT(planPlacements({file("a", 1), file("new", 4)}, withGap, false, kGrid, rootNames(),
                             SortKey::dateAdded, held),
              ElementsAre(DesktopPlacement{desktopURL("new"), kGrid.slotPoint(3)}));
}

// Slots 0, 1 and 3 are occupied; "also on1" lies a few pixels off but still counts for slot 1. The
// cursor passes 0 and 1 and gives 2 to new1, then passes 3 and gives 4 to new2 and 5 to new3. The
// new icons are listed out of date order to show that the queue order decides, not the input
// order.
TEST(PlanPlacementsTest, KeepGapsFillsTheLowestFreeSlotsInQueueOrder) {
  const std::vector<DesktopItem> items = {
      file("new3", 30), file("on0", 1),  file("new1", 10), file("on1", 2),
      file("on3", 3),   file("new2", 20), file("also on1", 4)};
  const PositionMap positions = {
      {desktopURL("on0"), kGrid.slotPoint(0)},
      {desktopURL("on1"), kGrid.slotPoint(1)},
      {desktopURL("also on1"), {kGrid.slotPoint(1).x + 3, kGrid.slotPoint(1).y - 4}},
      {desktopURL("on3"), kGrid.slotPoint(3)},
      {desktopURL("new1"), unplacedPosition},
      {desktopURL("new2"), unplacedPosition},
      {desktopURL("new3"), unplacedPosition},
  };
  EXPECT_THAT(plan(items, positions, false, kGrid),
              ElementsAre(DesktopPlacement{desktopURL("new1"), kGrid.slotPoint(2)},
                          DesktopPlacement{desktopURL("new2"), kGrid.slotPoint(4)},
                          DesktopPlacement{desktopURL("new3"), kGrid.slotPoint(5)}));
}

// None of the three shown icons maps to a slot, so slot 0 remains free for the new one even though
// an icon lies close to it.
TEST(PlanPlacementsTest, KeepGapsIgnoresIconsOffTheGrid) {
  const std::vector<DesktopItem> items = {file("beside0", 1), file("above", 2),
                                          file("right", 3), file("new", 4)};
  const PositionMap positions = {
      {desktopURL("beside0"), {1360 - 60, 105}},  // rounds to slot 0, beyond the tolerance
      {desktopURL("above"), {1360, 105 - 112}},
      {desktopURL("right"), {1360 + 130, 105}},
      {desktopURL("new"), unplacedPosition},
  };
  EXPECT_THAT(plan(items, positions, false, kGrid),
              ElementsAre(DesktopPlacement{desktopURL("new"), kGrid.slotPoint(0)}));
}

// Icon a is off the grid, b leaves gaps before it, and the third has no reported position. None of
// them equals unplacedPosition, so there is nothing to place; close-up would move such items.
TEST(PlanPlacementsTest, KeepGapsNeverMovesAnIconThatIsShownSomewhere) {
  const std::vector<DesktopItem> items = {file("a", 1), file("b", 2), file("unreported", 3)};
  const PositionMap positions = {
      {desktopURL("a"), {5, 5}},
      {desktopURL("b"), kGrid.slotPoint(7)},
  };
  EXPECT_THAT(plan(items, positions, false, kGrid), IsEmpty());
}

TEST(PlanPlacementsTest, KeepGapsPlacesPastTheLastColumnWhenTheGridIsFull) {
  const DesktopGrid grid{{1360, 105}, 2, 130, 112};
  std::vector<DesktopItem> items;
  PositionMap positions;
  for (int slot = 0; slot < 4; ++slot) {
    const std::string name = "on" + std::to_string(slot);
    items.push_back(file(name, slot));
    positions.emplace(desktopURL(name), grid.slotPoint(slot));
  }
  // The date 0.5 puts this item second in the queue, between on0 and on1. It still gets slot 4,
  // because this mode never shifts icons that are already shown.
  items.push_back(file("new", 0.5));
  positions.emplace(desktopURL("new"), unplacedPosition);
  // With two slots per column, slot 4 is the top of the third column, two steps of 130 left of the
  // first: x = 1360 - 260 = 1100.
  EXPECT_THAT(plan(items, positions, false, grid),
              ElementsAre(DesktopPlacement{desktopURL("new"), {1360 - 2 * 130, 105}}));
}

}  // namespace
}  // namespace tessary

namespace tessary {
namespace {

// A desktop that rounds icons to 11 x 7 cells of 130 x 124 below a 32-pixel top bar.
using examples::kCells;

// Passing kCells makes the slot points cell centres, which is why the expected positions below are
// written with centreOf.
DesktopGrid cellGrid() {
  return makeDesktopGrid({{0, 0}, {1440, 900}}, {{0, 0}, {1440, 868}}, 112, 130, kCells);
}

// Where such a desktop stores an icon it placed itself: two pixels into its cell.
Point storedInCell(Cell cell) {
  // Deliberately not the centre, so a test using it shows that any such point inside the right
  // cell counts as being there.
  const Point corner = kCells.cornerOf(cell);
  return {corner.x + 2, corner.y + 2};
}

// Seven cells make a column, so slot 8 is cell (9, 1) and slot 11 is cell (9, 4). Only f0 and f8
// start in their own cells, which leaves ten of the twelve icons to move, from f1 to f11 in queue
// order.
TEST(PlanPlacementsCellsTest, CloseUpLeavesIconsAlreadyInTheirCellsAndSettlesAtOnce) {
  const DesktopGrid grid = cellGrid();
  std::vector<DesktopItem> items;
  PositionMap positions;
  for (int rank = 0; rank < 12; ++rank) {
    const std::string name = "f" + std::to_string(rank);
    items.push_back(file(name, rank));
    positions.emplace(desktopURL(name), unplacedPosition);
  }
  // The loop gave every icon unplacedPosition; these assignments overwrite four of those entries.
  positions[desktopURL("f0")] = storedInCell({10, 0});  // its own cell
  positions[desktopURL("f8")] = storedInCell({9, 1});   // its own cell
  positions[desktopURL("f1")] = storedInCell({10, 2});  // slot 2's cell
  positions[desktopURL("f2")] = {1435, 160};            // right of the last column
  const std::vector<DesktopPlacement> first = plan(items, positions, true, grid);
  std::set<std::string> moved;
  for (const DesktopPlacement& placement : first) moved.insert(placement.url.lastPathComponent());
  EXPECT_EQ(moved.count("f0"), 0u);
  EXPECT_EQ(moved.count("f8"), 0u);
  EXPECT_EQ(moved.size(), 10u);
  EXPECT_EQ(first.front(), (DesktopPlacement{desktopURL("f1"), kCells.centreOf({10, 1})}));
  EXPECT_EQ(first.back(), (DesktopPlacement{desktopURL("f11"), kCells.centreOf({9, 4})}));

  // The desktop reads every icon back as the centre of the cell it shows it in.
  for (const DesktopPlacement& placement : first) {
    // Simulates the desktop carrying out the moves. Icons that were not moved keep their stored
    // point near the cell corner.
    positions[placement.url] = kCells.centreOf(*kCells.clampedCellAt(placement.position));
  }
  // A second plan must find nothing to do. If it did, each arrangement would move the icons again
  // although nothing had changed.
  EXPECT_THAT(plan(items, positions, true, grid), IsEmpty());
}

// The occupied slots include 0, 1, 3 and 7, so the lowest free ones are 2, 4 and 5. The icon of
// slot 1 sits half a pixel inside the far edges of its cell: taking the nearest corner instead of
// the containing cell would assign it elsewhere and leave slot 1 looking free.
TEST(PlanPlacementsCellsTest, KeepGapsSkipsEveryOccupiedCell) {
  const DesktopGrid grid = cellGrid();
  const std::vector<DesktopItem> items = {file("on0", 1),   file("on1", 2),  file("new1", 10),
                                          file("on3", 3),   file("new2", 20), file("on7", 4),
                                          file("new3", 30), file("left", 5)};
  const PositionMap positions = {
      {desktopURL("on0"), storedInCell({10, 0})},
      {desktopURL("on1"), {1429.5, 279.5}},  // the far corner of cell (10, 1)
      {desktopURL("on3"), kCells.centreOf({10, 3})},
      {desktopURL("on7"), storedInCell({9, 0})},
      {desktopURL("left"), storedInCell({0, 0})},  // the last slot of the grid
      {desktopURL("new1"), unplacedPosition},
      {desktopURL("new2"), unplacedPosition},
      {desktopURL("new3"), unplacedPosition},
  };
  EXPECT_THAT(plan(items, positions, false, grid),
              ElementsAre(DesktopPlacement{desktopURL("new1"), kCells.centreOf({10, 2})},
                          DesktopPlacement{desktopURL("new2"), kCells.centreOf({10, 4})},
                          DesktopPlacement{desktopURL("new3"), kCells.centreOf({10, 5})}));
}

}  // namespace
}  // namespace tessary
