// Arrangements and restores from end to end on the simulated desktop, with every real layer:
// the preferences file, bookmarks, the inventory with its date-added record, the desktop host
// and the simulated desktop's state file, all in a temporary home.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/tessary_controller.h"
#include "app/testing/controller_fixture.h"
#include "desktop/date_added_record.h"
#include "desktop/folder_listing.h"
#include "desktop/url_resource_reader.h"
#include "host/desktop_host.h"
#include "host/simulated_desktop.h"
#include "persistence/file_preferences_domain.h"
#include "persistence/linux_file_bookmarks.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::UnorderedElementsAre;

// Tests assert this text before they look at positions, so an arrangement that was refused stops
// the test there instead of showing up as a row of wrong points.
constexpr const char* kArranged = "已按加入日期整理主屏幕桌面";

// The worked example display: slot s at x = 1360 - 130 * (s / 6), y = 105 + 112 * (s % 6).
Point slot(int s) { return Point{1360.0 - 130 * (s / 6), 105.0 + 112 * (s % 6)}; }

// Holds the real layers over one temporary home. A test creates its files, records their arrival,
// places icons and writes preferences as needed, and only then calls start(), which builds the
// controller over that state. The surface and the record are shared between the test and the
// controller, so a test can move icons or add arrivals while the controller lives.
class ControllerEndToEnd : public ::testing::Test {
 protected:
  // Entries that joined the folder one minute apart, in the order given.
  void recordArrivals(const std::vector<std::string>& names) {
    // Explicit dates keep the queue independent of how fast the files were created. The first name
    // gets 1,700,000,060, the second 1,700,000,120, and so on.
    double when = 1'700'000'000;
    for (const std::string& name : names) {
      record->entryArrived((f.desktop / name).string(), Date{when += 60});
    }
  }

  // The controller over every real layer, with the folder granted as given (the Desktop
  // folder itself unless told otherwise).
  std::shared_ptr<TessaryController> start(std::optional<fs::path> granted = std::nullopt) {
    // The grant is stored as a bookmark, as though it had been given in an earlier session, so no
    // chooser has to answer. It must be in the preferences before the controller is created from
    // them.
    const URL grant = URL::fileURL(granted.value_or(f.desktop).string(), true);
    preferences->setData("desktopBookmark", bookmarks->createBookmark(grant));
    // Without the confirmation arrangeNow would refuse to run.
    preferences->setBool("finderLayoutConfirmed", true);

    // The one surface serves both as the source of the screens and, behind DesktopHost, as the
    // desktop that is driven, so the slots are worked out for the same display the icons are put
    // on.
    ControllerEnvironment environment;
    environment.screens = surface;
    environment.mainQueue = f.queue;
    environment.log = f.log;
    environment.folderChooser = f.chooser;
    environment.scriptEngine = std::make_shared<host::DesktopHost>(surface);
    // This callback and the next capture the fixture object, so the controller must not be used
    // after the test ends. The tests keep it in a local variable.
    environment.desktopDirectory = [this] { return std::optional<URL>(f.desktopURL()); };
    environment.homeDirectory = [this] {
      return std::optional<URL>(URL::fileURL(f.home.string(), true));
    };
    // The same record also feeds the resource reader below, so an arrival that a test enters is
    // the date the arrangement sorts by.
    environment.arrivals = record;
    environment.listFolder = [](const URL& folder) { return listFolderEntries(folder); };
    // Copies the shared pointer into the callback, so the readers' record stays alive without
    // going through the fixture object.
    environment.makeResourceReader = [record = record]() -> std::shared_ptr<DesktopResourceReading> {
      return std::make_shared<URLResourceReader>(record);
    };
    auto controller = TessaryController::create(std::make_shared<SettingsStore>(preferences, bookmarks),
                                                f.loginItem, std::move(environment));
    // Shows that the bookmark resolved to the folder as it was granted. EXPECT is used because
    // ASSERT cannot stand in a function that returns a value.
    EXPECT_EQ(controller->desktopURL(), grant);
    return controller;
  }

  // Asks the simulated desktop and not the controller, so it tells where the icon really ended up.
  std::optional<Point> positionOf(const std::string& name) {
    return surface->position((f.desktop / name).string());
  }

  // Must stay the first member: the paths, the record, the surface, the preferences and the
  // bookmarks below are all built from its folders.
  testing::ControllerFixture f;  // for its temporary home and seams without effects
  const fs::path state = f.home / ".local/state";
  // Depends on state, which is therefore declared above it. The record and the simulated desktop
  // each keep a file of their own in that folder.
  std::shared_ptr<DateAddedRecord> record =
      std::make_shared<DateAddedRecord>(state / "tessary/date-added.json");
  std::shared_ptr<host::SimulatedDesktop> surface = std::make_shared<host::SimulatedDesktop>(
      f.desktop, std::vector<fs::path>{f.root / "media"}, state / "tessary/simulated.json");
  std::shared_ptr<FilePreferencesDomain> preferences =
      std::make_shared<FilePreferencesDomain>(f.home / ".config/tessary/prefs.json");
  std::shared_ptr<LinuxFileBookmarks> bookmarks = std::make_shared<LinuxFileBookmarks>(f.desktop);
};

TEST_F(ControllerEndToEnd, ArrangesIntoTheQueueOnTheSimulatedDesktopAndRestores) {
  // Entries joined the folder in this order, whatever their names and creation order.
  const std::vector<std::string> names = {"zeta.txt", "Alpha", "report 2.pdf", "report 10.pdf",
                                          "beta\"q\".txt"};
  // Made as a folder first; the loop below then skips it because it exists, so the queue holds a
  // folder among the files.
  fs::create_directory(f.desktop / "Alpha");
  for (const std::string& name : names) {
    if (!fs::exists(f.desktop / name)) std::ofstream(f.desktop / name) << name;
  }
  // Gets no recorded arrival, and must not push any of the five names off its slot.
  std::ofstream(f.desktop / ".hidden-file");
  recordArrivals(names);
  // An icon the user had put somewhere before.
  const fs::path placedBefore = f.desktop / "report 10.pdf";
  // Gives one icon a place before the arrangement, so that the restore has a known point to bring
  // back.
  surface->setPositions({{placedBefore.string(), Point{300, 400}}});
  const auto controller = start();

  controller->arrangeNow();
  ASSERT_EQ(controller->statusMessage(), kArranged);
  for (int rank = 0; rank < 5; ++rank) {
    // Ranks 0 to 4 all fall in the first column, from (1360, 105) down to (1360, 553).
    EXPECT_EQ(positionOf(names[rank]), slot(rank)) << names[rank];
  }

  controller->restoreLastPositions();
  EXPECT_EQ(controller->statusMessage(), "已恢复上一次保存的位置");
  EXPECT_EQ(surface->position(placedBefore.string()), (Point{300, 400}));
  // This icon had no place before the arrangement, so there is nothing to restore and it stays
  // where the arrangement put it.
  EXPECT_EQ(positionOf("zeta.txt"), slot(0));
}

TEST_F(ControllerEndToEnd, TheStoredFlowStartsTheQueueAtItsCorner) {
  // Twelve entries: the ten slots of the top row from the left, then the next row.
  std::vector<std::string> names;
  // Twelve is two more than a row holds, so the step to the second row is tested as well.
  for (int i = 0; i < 12; ++i) {
    names.push_back("entry " + std::to_string(i));
    std::ofstream(f.desktop / names.back()) << i;
  }
  recordArrivals(names);
  // Written before start(), because the point is that the controller picks up a flow stored
  // earlier.
  preferences->setString("flow", "leftTopRightThenDown");
  const auto controller = start();
  ASSERT_EQ(controller->settings().flow, QueueFlow::leftTopRightThenDown);

  controller->arrangeNow();
  ASSERT_EQ(controller->statusMessage(), kArranged);
  for (int rank = 0; rank < 10; ++rank) {
    // The same ten columns as in slot(), but counted from the left: rank 0 at x = 190 and rank 9
    // at 190 + 1170 = 1360.
    EXPECT_EQ(positionOf(names[rank]), (Point{190.0 + 130 * rank, 105})) << rank;
  }
  // Rank 10 returns to the left edge, one row pitch lower: 105 + 112 = 217.
  EXPECT_EQ(positionOf(names[10]), (Point{190, 217}));
  EXPECT_EQ(positionOf(names[11]), (Point{320, 217}));
}

TEST_F(ControllerEndToEnd, TheStoredOrderArrangesByNameOrBySize) {
  // Added in one order, named in another, sized in a third.
  const std::vector<std::pair<std::string, std::size_t>> entries = {
      {"c", 1}, {"a", 30}, {"b", 200}};
  std::vector<std::string> names;
  for (const auto& [name, size] : entries) {
    // Writes exactly size bytes. The stream is a temporary, so the file is closed before anything
    // measures it.
    std::ofstream(f.desktop / name) << std::string(size, 'x');
    names.push_back(name);
  }
  recordArrivals(names);
  preferences->setString("sortKey", "name");
  const auto controller = start();
  controller->arrangeNow();
  ASSERT_EQ(controller->statusMessage(), kArranged);
  EXPECT_EQ(positionOf("a"), slot(0));
  EXPECT_EQ(positionOf("b"), slot(1));
  EXPECT_EQ(positionOf("c"), slot(2));

  // Changed on the running controller and not in the preferences, so it must count from the next
  // arrangement on. Smallest first, 1, 30 and 200 bytes give c, a, b, and every icon has to move.
  controller->setSortKey(SortKey::size);
  controller->arrangeNow();
  EXPECT_EQ(positionOf("c"), slot(0));
  EXPECT_EQ(positionOf("a"), slot(1));
  EXPECT_EQ(positionOf("b"), slot(2));
}

TEST_F(ControllerEndToEnd, APinnedIconSurvivesTenArrangementsInBothModesAndItsSlotIsSkipped) {
  std::vector<std::string> names = {"first", "pinned on a slot", "pinned elsewhere", "second",
                                    "scratch.tmp"};
  for (const std::string& name : names) std::ofstream(f.desktop / name) << name;
  recordArrivals(names);
  // One pinned icon stands exactly on slot 1, which the queue would otherwise use, and the other
  // lies off the grid. The third icon is kept in place by its name pattern alone.
  surface->setPositions({{(f.desktop / "pinned on a slot").string(), slot(1)},
                         {(f.desktop / "pinned elsewhere").string(), Point{300, 400}},
                         {(f.desktop / "scratch.tmp").string(), Point{500, 500}}});
  const auto controller = start();
  controller->setPinnedItems({"pinned on a slot", "pinned elsewhere"});
  controller->setExcludedPatterns({"*.tmp"});

  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    // Even rounds fill gaps and odd ones do not, so each mode gets five arrangements, each
    // following one in the other mode.
    controller->setFillGaps(round % 2 == 0);
    // A new entry each round, so that every arrangement has something to place.
    const std::string added = "new " + std::to_string(round);
    std::ofstream(f.desktop / added) << round;
    // Later than every date from recordArrivals, so the new entries queue behind "first" and
    // "second" and cannot shift them.
    record->entryArrived((f.desktop / added).string(), Date{1'800'000'000.0 + round});
    controller->arrangeNow();
    ASSERT_EQ(controller->statusMessage(), kArranged);
    EXPECT_EQ(positionOf("pinned on a slot"), slot(1));
    EXPECT_EQ(positionOf("pinned elsewhere"), (Point{300, 400}));
    EXPECT_EQ(positionOf("scratch.tmp"), (Point{500, 500}));
    EXPECT_EQ(positionOf("first"), slot(0));
    // "second" comes right after "first" among the icons to be placed, but slot 1 belongs to a
    // pinned icon, so it goes on to slot 2.
    EXPECT_EQ(positionOf("second"), slot(2));
    // No arranged icon shares the pinned one's slot.
    for (int other = 0; other <= round; ++other) {
      EXPECT_NE(positionOf("new " + std::to_string(other)), slot(1));
    }
  }
  controller->setPinnedItems({});
  // The last round, 9, left this off. With gaps filled and no pins the queue runs by date again:
  // "first", then the two formerly pinned icons, the latter taking slot 2 from "second".
  controller->setFillGaps(true);
  controller->arrangeNow();
  EXPECT_EQ(positionOf("pinned on a slot"), slot(1)) << "its own place in the queue";
  EXPECT_EQ(positionOf("pinned elsewhere"), slot(2));
}

TEST_F(ControllerEndToEnd, DanglingLinksAndLinkLoopsAreQueuedByDateLikeAnyEntry) {
  std::ofstream(f.desktop / "first.txt") << "x";
  // The target is never created, and the next link points to itself. A lookup that follows links
  // fails on both, so their dates have to be found for the links themselves.
  fs::create_symlink(f.root / "gone", f.desktop / "dangling");
  fs::create_symlink(f.desktop / "loop", f.desktop / "loop");
  std::ofstream(f.desktop / "last.txt") << "x";
  recordArrivals({"first.txt", "dangling", "loop", "last.txt"});
  const auto controller = start();

  controller->arrangeNow();
  ASSERT_EQ(controller->statusMessage(), kArranged);
  EXPECT_EQ(positionOf("first.txt"), slot(0));
  EXPECT_EQ(positionOf("dangling"), slot(1));
  EXPECT_EQ(positionOf("loop"), slot(2));
  EXPECT_EQ(positionOf("last.txt"), slot(3));

  // The restore puts them back too.
  surface->setPositions({{(f.desktop / "dangling").string(), Point{1200, 700}}});
  // Saves the layout with "dangling" at (1200, 700) and "loop" in slot 2, before it puts the
  // former back into the queue.
  controller->arrangeNow();
  // Moved only after the layout was saved, so the restore has to undo this as well as the
  // arrangement's own move.
  surface->setPositions({{(f.desktop / "loop").string(), Point{100, 100}}});
  controller->restoreLastPositions();
  EXPECT_EQ(positionOf("dangling"), (Point{1200, 700}));
  EXPECT_EQ(positionOf("loop"), slot(2));
}

TEST_F(ControllerEndToEnd, AGrantThroughALinkQueuesByDateLikeADirectOne) {
  // Names in the reverse of their dates: a queue by name would be the other way round.
  const std::vector<std::string> names = {"c.txt", "b.txt", "a.txt"};
  for (const std::string& name : names) std::ofstream(f.desktop / name) << name;
  // The dates are recorded under the folder's real path, while the controller lists the entries
  // through the link. If the two were not matched, the dates would be missed and the queue would
  // not follow them.
  recordArrivals(names);
  const fs::path link = f.home / "Desktop link";
  fs::create_directory_symlink(f.desktop, link);
  const auto controller = start(link);

  controller->arrangeNow();
  ASSERT_EQ(controller->statusMessage(), kArranged);
  for (int rank = 0; rank < 3; ++rank) {
    EXPECT_EQ(positionOf(names[rank]), slot(rank)) << names[rank];
  }
  // The grant stays as it was chosen.
  EXPECT_EQ(controller->desktopURL(), URL::fileURL(link.string(), true));
}

TEST_F(ControllerEndToEnd, EntriesWhoseNamesHoldControlCharactersAreLeftWhereTheyStand) {
  const std::vector<std::string> names = {"first.txt", "tab\there.txt", "second.txt",
                                          "line\nbreak", "third.txt"};
  for (const std::string& name : names) std::ofstream(f.desktop / name) << "x";
  recordArrivals(names);
  // Only this one of the two gets a place beforehand. It must keep it, while "line\nbreak" must
  // remain without any.
  surface->setPositions({{(f.desktop / "tab\there.txt").string(), Point{500, 500}}});
  const auto controller = start();

  controller->arrangeNow();
  EXPECT_EQ(controller->statusMessage(), kArranged);
  EXPECT_EQ(positionOf("first.txt"), slot(0));
  // Third by date, but in slot 1: an entry that is left out takes no slot, so the queue closes up
  // behind it.
  EXPECT_EQ(positionOf("second.txt"), slot(1));
  EXPECT_EQ(positionOf("third.txt"), slot(2));
  EXPECT_EQ(positionOf("tab\there.txt"), (Point{500, 500}));
  EXPECT_EQ(positionOf("line\nbreak"), unplacedPosition);
  // Compared in any order, so the test does not depend on the sequence in which they are reported.
  EXPECT_THAT(controller->leftOutOfLastArrangement(),
              UnorderedElementsAre(URL::fileURL((f.desktop / "line\nbreak").string()),
                                   URL::fileURL((f.desktop / "tab\there.txt").string())));
  const std::vector<std::string> messages = f.log->messages();
  // The log line is matched with the raw character in the path, not an escaped form.
  EXPECT_THAT(messages, Contains("Left out of the arrangement (a control character in its path): " +
                                 (f.desktop / "tab\there.txt").string()));
  EXPECT_THAT(messages, Contains("Left out of the arrangement (a control character in its path): " +
                                 (f.desktop / "line\nbreak").string()));
}

}  // namespace
}  // namespace tessary
