// The controller's state, setters, commands and messages, against fakes of every outside
// effect (app/testing/controller_fixture.h) and a real temporary Desktop folder.
#include "app/tessary_controller.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>

#include "app/error_description.h"
#include "app/testing/controller_fixture.h"
#include "app/testing/memory_status_record.h"

namespace tessary {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing::ControllerFixture;

// The inotify instances this process holds: one per desktop monitor that watches.
std::size_t inotifyInstances() {
  // Each open descriptor of this process is a link under /proc/self/fd, and the kernel names an
  // inotify instance by the text anon_inode:inotify. Counting those links finds monitors from
  // outside the controller, without asking it.
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    // The overload with an error code is needed because a descriptor can close while the directory
    // is walked. A failed read yields an empty path, which matches nothing, so that entry adds 0
    // instead of ending the test with an exception.
    count += std::filesystem::read_symlink(entry.path(), error) == "anon_inode:inotify" ? 1 : 0;
  }
  return count;
}

// Seconds since 1970 as a fraction, the same unit as the time in a status record, so a test can
// take one reading before a command and one after it and bracket the recorded time.
double secondsNow() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// These three texts are prefixes given to scriptsStartingWith to tell the kinds of scripts apart.
// The match includes the line break and the four spaces of the second line here, so a change in a
// script's opening lines must be repeated in them.
constexpr std::string_view kListing = "tell application \"Finder\"\n    set itemPaths";
constexpr std::string_view kQuery = "set desktopItemAliases";
constexpr std::string_view kPlacement = "set targetAliases";

// The fixture is a plain second base, not part of the test class, so a test that needs a further
// controller can create another ControllerFixture of its own with separate fakes.
class ControllerTest : public ::testing::Test, public ControllerFixture {
 protected:
  // A granted, confirmed controller: the state in which an arrangement can run.
  TessaryController& ready() {
    // The grant has to be stored before start, since the controller looks for it only while it
    // starts up. The confirmation is an ordinary setting and can follow through its setter.
    storeGrant();
    TessaryController& c = *start();
    c.setFinderLayoutConfirmed(true);
    return c;
  }
};

// The login item is switched on before the start to show that the flag is read from the system:
// its default in the controller is false, so a true value can only come from the login item.
TEST_F(ControllerTest, FreshInstallationStartsWithDefaultsAndNoGrant) {
  loginItem->enabled = true;
  TessaryController& c = *start();
  EXPECT_EQ(c.settings(), AppSettings{});
  EXPECT_EQ(c.statusMessage(), "准备就绪");
  EXPECT_TRUE(c.launchAtLogin());
  EXPECT_FALSE(c.desktopURL());
  EXPECT_TRUE(log->entries().empty());  // no grant, no monitor, nothing logged
  EXPECT_TRUE(engine->scripts.empty());
  EXPECT_EQ(queue->pendingDelayedCount(), 0u);
}

// The spacings have lower limits, 112 for the grid and 100 for the columns, and these cases show
// no upper one: 50 becomes 112 and 99.9 becomes 100, while 5000 is kept as it is.
TEST_F(ControllerTest, SettersClampSpacingsAndSaveEverySetting) {
  TessaryController& c = *start();
  struct Case {
    void (TessaryController::*setter)(double);
    double argument;
    double AppSettings::*field;
    double stored;
  };
  // NaN compares false with everything, so a clamp written as a plain comparison can let it
  // through. The rows with NaN require a usable spacing to remain.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {&TessaryController::setGridSpacing, 50, &AppSettings::gridSpacing, 112},
      {&TessaryController::setGridSpacing, 112, &AppSettings::gridSpacing, 112},
      {&TessaryController::setGridSpacing, nan, &AppSettings::gridSpacing, 112},
      {&TessaryController::setGridSpacing, 150.5, &AppSettings::gridSpacing, 150.5},
      {&TessaryController::setGridSpacing, 5000, &AppSettings::gridSpacing, 5000},
      {&TessaryController::setColumnSpacing, 99.9, &AppSettings::columnSpacing, 100},
      {&TessaryController::setColumnSpacing, nan, &AppSettings::columnSpacing, 100},
      {&TessaryController::setColumnSpacing, 132, &AppSettings::columnSpacing, 132},
  };
  // The rows run in order on one controller, so the last row of each setter leaves its value
  // behind: 5000 and 132 are what the whole-settings check further down expects.
  for (const Case& k : cases) {
    (c.*k.setter)(k.argument);
    EXPECT_EQ(c.settings().*k.field, k.stored) << k.argument;
    // A second store over the same fake preferences sees only what was written, so this compares
    // the saved settings with those in memory after each single call, not once at the end.
    EXPECT_EQ(SettingsStore(preferences, bookmarks).loadSettings(), c.settings());
  }
  c.setFillGaps(false);
  c.setArrangeMountedVolumes(false);
  c.setAutomaticallyArrange(true);
  // Starts from the defaults and changes just the five fields set above, so a setter that also
  // disturbed another field would fail the comparison.
  AppSettings expected;
  expected.gridSpacing = 5000;
  expected.columnSpacing = 132;
  expected.fillGaps = false;
  expected.arrangeMountedVolumes = false;
  expected.automaticallyArrange = true;
  EXPECT_EQ(c.settings(), expected);
  EXPECT_EQ(SettingsStore(preferences, bookmarks).loadSettings(), expected);
  EXPECT_EQ(c.statusMessage(), "准备就绪");  // setters never touch the message
}

// Memory and store are allowed to differ after a failed save: the running controller uses 150
// while the store still reads the default 112, and the exception kept by the controller explains
// the difference.
TEST_F(ControllerTest, ASettingThatCannotBeStoredHoldsForTheRunAndSaysWhy) {
  TessaryController& c = *start();
  preferences->writeError = ENOSPC;
  c.setGridSpacing(150);
  EXPECT_EQ(c.settings().gridSpacing, 150);
  EXPECT_EQ(SettingsStore(preferences, bookmarks).loadSettings().gridSpacing, 112);
  ASSERT_TRUE(c.settingsSaveFailure());
  EXPECT_EQ(localizedDescription(c.settingsSaveFailure()),
            std::generic_category().message(ENOSPC));
  EXPECT_EQ(log->count("Settings save failed: " + std::generic_category().message(ENOSPC)), 1u);
  EXPECT_EQ(c.statusMessage(), "准备就绪");

  preferences->writeError.reset();
  // A save writes the settings as a whole. The spacing of 150 that failed to be stored earlier
  // therefore reaches the store together with this unrelated change, and the kept failure is
  // cleared.
  c.setFillGaps(false);
  EXPECT_FALSE(c.settingsSaveFailure());
  EXPECT_EQ(SettingsStore(preferences, bookmarks).loadSettings(), c.settings());
}

TEST_F(ControllerTest, TheLastStatusMessageOutlivesTheControllerThatWroteIt) {
  auto record = std::make_shared<testing::MemoryStatusRecord>();
  // The record must be in the fixture before start, because the environment is handed over when
  // the controller is created and the startup already reads the last message from it.
  statusRecord = record;
  TessaryController& c = *start();
  EXPECT_EQ(c.statusMessage(), "准备就绪");
  EXPECT_FALSE(c.statusMessageTime());
  EXPECT_TRUE(record->saved.empty());  // the start-up text is no outcome
  // The two clock readings enclose the command, so the test can check the recorded time without a
  // fake clock: it must lie between them, ends included.
  const double before = secondsNow();
  c.arrangeNow();  // no grant
  const double after = secondsNow();
  ASSERT_EQ(record->saved.size(), 1u);
  EXPECT_EQ(record->saved[0].message, "请先在设置中授权访问桌面文件夹。");
  EXPECT_GE(record->saved[0].time.secondsSince1970, before);
  EXPECT_LE(record->saved[0].time.secondsSince1970, after);
  EXPECT_EQ(c.statusMessageTime(), record->saved[0].time);

  // The next process starts where this one ended.
  ControllerFixture next;
  // The record is the only object the two fixtures share. Settings, grant and log are new, so the
  // message found by the second controller can have come from nowhere else.
  next.statusRecord = record;
  TessaryController& n = *next.start();
  EXPECT_EQ(n.statusMessage(), "请先在设置中授权访问桌面文件夹。");
  EXPECT_EQ(n.statusMessageTime(), record->saved[0].time);
}

// Keeping the message is secondary to showing it: an error of the record is logged and goes no
// further, and the command still ends with its own text.
TEST_F(ControllerTest, AStatusMessageThatCannotBeKeptIsShownAndLogged) {
  auto record = std::make_shared<testing::MemoryStatusRecord>();
  record->failWith = ENOSPC;
  statusRecord = record;
  TessaryController& c = *start();
  c.arrangeNow();
  EXPECT_EQ(c.statusMessage(), "请先在设置中授权访问桌面文件夹。");
  EXPECT_EQ(log->count("Status message not kept: " + std::generic_category().message(ENOSPC)), 1u);
}

TEST_F(ControllerTest, ObserversAreToldBeforeEveryWriteEvenOfTheSameValue) {
  TessaryController& c = *start();
  std::vector<ObservedProperty> told;
  std::vector<bool> fillGapsWhenTold;
  // The callback reads the controller while it is being told, which gives the value from before
  // the write. The default of fillGaps is true, so the two calls see true and then false, although
  // both set false.
  c.addObserver([&](ObservedProperty p) {
    told.push_back(p);
    fillGapsWhenTold.push_back(c.settings().fillGaps);
  });
  c.setFillGaps(false);
  c.setFillGaps(false);
  EXPECT_THAT(told, ElementsAre(ObservedProperty::settings, ObservedProperty::settings));
  EXPECT_THAT(fillGapsWhenTold, ElementsAre(true, false));  // the old value, before the write
  told.clear();
  c.arrangeNow();  // no grant: one message write
  c.arrangeNow();
  EXPECT_THAT(told, ElementsAre(ObservedProperty::statusMessage, ObservedProperty::statusMessage));
}

TEST_F(ControllerTest, ArrangementWithoutGrantAsksNeitherDesktopNorScreens) {
  TessaryController& c = *start();
  // With the layout confirmed, the absent grant is the one remaining reason to refuse, so the
  // message checked next cannot come from the confirmation check.
  c.setFinderLayoutConfirmed(true);
  c.arrangeNow();
  EXPECT_EQ(c.statusMessage(), "请先在设置中授权访问桌面文件夹。");
  // Zero reads pin the order of the checks: the grant is tested before the displays are looked up,
  // and a refusal costs no outside call.
  EXPECT_EQ(screens->reads, 0);
  EXPECT_TRUE(engine->scripts.empty());
  EXPECT_FALSE(c.isArranging());
  // A refusal for want of a grant is no failure in the log: the request is the one entry, with
  // neither a completion nor an error after it.
  EXPECT_THAT(log->messages(), ElementsAre("Arrangement requested"));
  c.restoreLastPositions();  // a restore needs no grant
  EXPECT_EQ(c.statusMessage(), "已恢复上一次保存的位置");
}

TEST_F(ControllerTest, NoScreensFailBothCommandsThroughTheGrid) {
  // An empty display list leaves no primary display to build a grid on. Both commands need that
  // grid before they talk to the desktop, so they fail with the same error text and run no script.
  screens->list.clear();
  TessaryController& c = ready();
  const std::string grid = localizedDescription(std::make_exception_ptr(LayoutError::invalidGrid));
  c.arrangeNow();
  EXPECT_EQ(c.statusMessage(), "整理失败：" + grid);
  EXPECT_EQ(log->count("Arrangement failed: " + grid), 1u);
  EXPECT_FALSE(c.isArranging());
  c.restoreLastPositions();
  EXPECT_EQ(c.statusMessage(), "恢复失败：" + grid);
  EXPECT_TRUE(engine->scripts.empty());
}

TEST_F(ControllerTest, UnconfirmedFinderLayoutRefusesWithoutScriptsOrFailureEntry) {
  addEntry("a.txt", 10);
  // Stores the grant but leaves out the confirmation that ready() would add, so the arrangement
  // gets past the grant check and stops at the next one.
  storeGrant();
  TessaryController& c = *start();
  c.arrangeNow();
  EXPECT_EQ(c.statusMessage(), "请先在设置中确认 Finder 桌面未使用自动排序或分组。");
  EXPECT_TRUE(engine->scripts.empty());
  for (const std::string& message : log->messages()) EXPECT_THAT(message, ::testing::Not(StartsWith("Arrangement failed")));
  EXPECT_FALSE(c.isArranging());
}

TEST_F(ControllerTest, ArrangementPutsEntriesIntoTheQueueAndRestorePutsThemBack) {
  // Inventory order differs from date order; "late" already sits somewhere on the display.
  const URL late = addEntry("late.txt", 300, Point{200, 400});
  // No point is given, so the desktop holds no stored position for this entry. That matters for
  // the restore, which can put back only the positions that were known before the arrangement.
  const URL early = addEntry("early.txt", 100);
  const URL middle = addEntry("middle", 200, Point{900, 500});
  TessaryController& c = ready();
  c.arrangeNow();
  EXPECT_EQ(c.statusMessage(), "已按加入日期整理主屏幕桌面");
  EXPECT_THAT(log->messages(), ElementsAre("Restored Desktop authorization for " + desktop.string(),
                                           "Starting desktop monitor for " + desktop.string(),
                                           "Arrangement requested", "Arrangement completed"));
  // The dates 100, 200 and 300 give the order early, middle, late. The queue starts at (1360, 105)
  // and goes down by the grid spacing of 112: 105, then 217, then 329.
  EXPECT_EQ(surface->position(early.path()), (Point{1360, 105}));
  EXPECT_EQ(surface->position(middle.path()), (Point{1360, 217}));
  EXPECT_EQ(surface->position(late.path()), (Point{1360, 329}));
  EXPECT_FALSE(c.isArranging());

  c.restoreLastPositions();
  EXPECT_EQ(c.statusMessage(), "已恢复上一次保存的位置");
  EXPECT_EQ(surface->position(late.path()), (Point{200, 400}));
  EXPECT_EQ(surface->position(middle.path()), (Point{900, 500}));
  EXPECT_EQ(surface->position(early.path()), (Point{1360, 105}));  // it had no place before
}

// Numbers count from the newest layout, and what is saved is the state before an arrangement.
// After two arrangements number 2 holds the original places and number 1 the result of the first
// arrangement.
TEST_F(ControllerTest, AnyLayoutOfTheHistoryCanBePutBackAndOneItDoesNotHoldMovesNothing) {
  const URL late = addEntry("late.txt", 300, Point{200, 400});
  const URL early = addEntry("early.txt", 100, Point{700, 300});
  TessaryController& c = ready();
  c.arrangeNow();                              // layout 2 after the next: as they stood
  c.setFlow(QueueFlow::leftTopDownThenRight);
  c.arrangeNow();                              // layout 1: the queue at the top right
  ASSERT_EQ(c.store().layoutHistory().size(), 2u);

  c.restoreLayout(2);
  EXPECT_EQ(c.statusMessage(), "已恢复上一次保存的位置");
  EXPECT_EQ(surface->position(late.path()), (Point{200, 400}));
  EXPECT_EQ(surface->position(early.path()), (Point{700, 300}));
  // Number 1 still means the queue at the top right, although a restore has just moved the icons.
  // A restore therefore adds nothing to the history and shifts no numbers.
  c.restoreLayout(1);
  EXPECT_EQ(surface->position(early.path()), (Point{1360, 105}));

  const std::size_t scripts = engine->scripts.size();
  // The values lie just outside both ends of a history of two: 0 because counting starts at 1, and
  // 3 because it is one past the oldest. Both must be refused before a script runs.
  for (const std::size_t number : {std::size_t{0}, std::size_t{3}}) {
    c.restoreLayout(number);
    EXPECT_EQ(c.statusMessage(), "恢复失败：没有第 " + std::to_string(number) +
                                     " 个布局；历史记录共有 2 个");
  }
  EXPECT_EQ(engine->scripts.size(), scripts);  // the desktop was not asked anything
}

// A laptop's own display, and the monitor that is its primary display while it is docked.
const Screen kLaptopDisplay{{{0, 0}, {1280, 800}}, {{0, 0}, {1280, 775}}};
// The first rectangle is the full frame and the second the usable part, here 25 lower in height.
// The geometry keys in the tests below use the full frame: this display is 1920x1080+0+0.
const Screen kDockedDisplay{{{0, 0}, {1920, 1080}}, {{0, 0}, {1920, 1055}}};

// Docked, undocked and docked again, an arrangement each time, in keep-gaps mode, where
// every placed icon stays where it stands.
class GeometryLayoutTest : public ControllerTest {
 protected:
  // Without a monitor, the entries added in the middle of a test cannot trigger arrangements of
  // their own, so the layouts and log counts come only from the explicit calls. This runs before
  // the controller is created, as it must.
  void SetUp() override {
    watchDesktop = false;
    screens->list = {kDockedDisplay};
  }

  TessaryController& arranging(bool automatic) {
    TessaryController& c = ready();
    c.setFillGaps(false);
    c.setAutomaticallyArrange(automatic);
    return c;
  }

  // Undocked, the desktop moves the icons that were placed and the queue places a newcomer;
  // docked again, another newcomer joins.
  void undockAndDockAgain(TessaryController& c) {
    // Plays the desktop's part after undocking: the display list changes and both placed icons get
    // new positions behind the controller's back. The following arrangement then sees them as
    // already placed and leaves them there.
    screens->list = {kLaptopDisplay};
    surface->store(mine.path(), {40, 40});
    surface->store(queued.path(), {1200, 700});
    away = addEntry("away", 300).path();
    c.arrangeNow();
    awayPoint = surface->position(away);
    // A fatal assertion in a helper leaves only the helper, not the test that called it. It stops
    // the docking steps from running when the newcomer got no place.
    ASSERT_TRUE(awayPoint);
    screens->list = {kDockedDisplay};
    docked = addEntry("docked", 400).path();
    c.arrangeNow();
  }

  // Computes the expected point with the same grid function the application has, for the monitor,
  // so the tests can speak of slots. The spacings 112 and 130 and the flow must match the settings
  // these tests run with.
  Point dockedSlot(std::size_t slot) const {
    return makeDesktopGrid(kDockedDisplay.frame, kDockedDisplay.visibleFrame, 112, 130,
                           std::nullopt, QueueFlow::rightTopDownThenLeft)
        .slotPoint(slot);
  }

  // These initialisers run while the fixture is constructed, after its bases and before SetUp, so
  // both files exist when the controller starts. One entry has a place and the other has none,
  // which is why only the second is queued.
  URL mine = addEntry("mine", 100, Point{500, 300});
  URL queued = addEntry("queued", 200);
  std::string away, docked;  // their paths, once added
  std::optional<Point> awayPoint;
};

TEST_F(GeometryLayoutTest, DockedAgainTheLayoutArrangedThereIsPutBackAndNewcomersQueued) {
  TessaryController& c = arranging(true);
  c.arrangeNow();
  // Checked at once because the later expectations rest on it: the first docked arrangement has to
  // put the unplaced entry at slot 0 for the kept layout to contain that position.
  ASSERT_EQ(surface->position(queued.path()), dockedSlot(0));
  undockAndDockAgain(c);

  EXPECT_EQ(c.statusMessage(), "已按加入日期整理主屏幕桌面");
  EXPECT_EQ(surface->position(mine.path()), (Point{500, 300}));
  // The entry stood at (1200, 700) after undocking, and keep-gaps mode alone would have left it
  // there. Its return to slot 0 comes from the layout kept for the monitor.
  EXPECT_EQ(surface->position(queued.path()), dockedSlot(0));
  EXPECT_EQ(surface->position(away), awayPoint);  // not in the layout: stays
  // Slot 0 is taken again by the restored entry, so the newcomer gets the next one. This needs the
  // layout to be put back before the queue is filled.
  EXPECT_EQ(surface->position(docked), dockedSlot(1));
  // Only the return put a layout back; the laptop's display had none yet.
  EXPECT_EQ(log->count("Putting back the layout last arranged at 1920x1080+0+0"), 1u);
  EXPECT_EQ(c.store().lastArrangedGeometry(), "1920x1080+0+0");
  EXPECT_TRUE(c.store().geometryLayout("1280x800+0+0"));
}

TEST_F(GeometryLayoutTest, WithAQueueOnEachDisplayTheLayoutIsKeptForAllOfThem) {
  // The laptop's display left of the monitor: the layout holds its icons too, so it is kept
  // for the two displays, and the monitor alone is another geometry.
  const Screen laptopBeside{{{-1280, 0}, {1280, 800}}, {{-1280, 0}, {1280, 775}}};
  screens->list = {kDockedDisplay, laptopBeside};
  TessaryController& c = arranging(true);
  c.setDisplays(DisplayQueues::each);
  c.arrangeNow();
  // The key joins the displays with a comma, primary first, each as size and signed offset: a
  // display 1280 to the left is written 1280x800-1280+0.
  EXPECT_EQ(c.store().lastArrangedGeometry(), "1920x1080+0+0,1280x800-1280+0");
  screens->list = {kDockedDisplay};
  c.arrangeNow();
  EXPECT_EQ(c.store().lastArrangedGeometry(), "1920x1080+0+0");
  // The layout kept for the pair has a different key from the monitor alone. Nothing was kept yet
  // for the second key, so no layout is put back although the monitor itself did not change.
  EXPECT_EQ(log->count("Putting back the layout last arranged at 1920x1080+0+0"), 0u);
}

TEST_F(GeometryLayoutTest, WithoutAutomaticArrangementNothingIsPutBackOrKept) {
  TessaryController& c = arranging(false);
  c.arrangeNow();
  undockAndDockAgain(c);

  EXPECT_EQ(surface->position(mine.path()), (Point{40, 40}));
  EXPECT_EQ(surface->position(queued.path()), (Point{1200, 700}));
  // Compare the automatic case, where this newcomer gets slot 1. Here the older entry stays at
  // (1200, 700), which leaves slot 0 free for it.
  EXPECT_EQ(surface->position(docked), dockedSlot(0));
  EXPECT_FALSE(preferences->hasObject("geometryLayouts"));
}

TEST_F(ControllerTest, OnADesktopWithCellsEachEntryTakesItsOwnCellAndStaysThere) {
  // Origin (0, 32), cells of 130 by 124, 11 columns and 7 rows. Column 10 is thus the rightmost
  // and starts at x 1300, so the point (1302, 34) lies just inside the top cell of that column.
  const CellGrid cells{{0, 32}, {130, 124}, 11, 7};
  screens->list.front().cells = cells;
  const Point inFirstCell{1302, 34};  // where such a desktop stores an icon of cell (10, 0)
  const URL first = addEntry("first", 100, inFirstCell);
  const URL second = addEntry("second", 200);
  const URL third = addEntry("third", 300, Point{200, 400});
  TessaryController& c = ready();
  c.arrangeNow();
  EXPECT_EQ(c.statusMessage(), "已按加入日期整理主屏幕桌面");
  // An icon that is already in its cell counts as placed even though it is not at the centre.
  // Comparing with the centre instead would move it again on each arrangement.
  EXPECT_EQ(surface->position(first.path()), inFirstCell);
  EXPECT_EQ(surface->position(second.path()), cells.centreOf({10, 1}));
  EXPECT_EQ(surface->position(third.path()), cells.centreOf({10, 2}));

  // The number of placement scripts is remembered so that the repeats can be shown to send none,
  // first while gaps are filled and then while they are kept.
  const std::size_t placements = scriptsStartingWith(kPlacement);
  c.arrangeNow();
  EXPECT_EQ(scriptsStartingWith(kPlacement), placements);
  c.setFillGaps(false);
  c.arrangeNow();
  EXPECT_EQ(scriptsStartingWith(kPlacement), placements);
}

TEST_F(ControllerTest, NothingToMoveIsASuccessAndKeepsTheSnapshot) {
  // The entry already stands at the first slot of the queue, so there is no move to make. No
  // snapshot is saved either, which keeps an idle arrangement from replacing a useful layout to go
  // back to.
  addEntry("a", 1, Point{1360, 105});
  TessaryController& c = ready();
  c.arrangeNow();
  EXPECT_EQ(c.statusMessage(), "已按加入日期整理主屏幕桌面");
  EXPECT_EQ(scriptsStartingWith(kPlacement), 0u);
  EXPECT_FALSE(preferences->hasObject("layoutSnapshot"));
}

TEST_F(ControllerTest, MountedVolumesDecideWhetherTheListingRuns) {
  addEntry("a", 1);
  TessaryController& c = ready();
  c.setArrangeMountedVolumes(false);
  c.arrangeNow();
  EXPECT_EQ(scriptsStartingWith(kListing), 0u);
  EXPECT_EQ(scriptsStartingWith(kQuery), 1u);
  // The counts run over the whole test, so the listing count going from 0 to 1 belongs to the
  // second arrangement alone.
  c.setArrangeMountedVolumes(true);
  c.arrangeNow();
  EXPECT_EQ(scriptsStartingWith(kListing), 1u);
}

TEST_F(ControllerTest, DesktopFailureBecomesTheFailureMessageAndClearsTheFlag) {
  addEntry("a", 1);
  surface->failWith(FinderDesktopError::scriptFailed("state file is read-only"));
  TessaryController& c = ready();
  c.arrangeNow();
  EXPECT_THAT(c.statusMessage(), StartsWith("整理失败："));
  EXPECT_THAT(c.statusMessage(), HasSubstr("state file is read-only"));
  EXPECT_EQ(log->entries().back().level, LogLevel::error);
  EXPECT_FALSE(c.isArranging());
  // The desktop is still set to fail here. The success message is possible only because an empty
  // history ends the restore before any script is run.
  c.restoreLastPositions();  // no snapshot: nothing asked of the desktop
  EXPECT_EQ(c.statusMessage(), "已恢复上一次保存的位置");
}

TEST_F(ControllerTest, AnArrangementAskedForDuringOneReturnsAfterItsLogEntry) {
  addEntry("a", 1);
  TessaryController& c = ready();
  int nested = 0;
  // The hook runs before a script, that is, in the middle of an arrangement. The counter limits
  // the nested request to the first script, and the nested call must return at once because the
  // flag is already set.
  engine->beforeEach = [&] {
    if (nested++ == 0) {
      EXPECT_TRUE(c.isArranging());
      c.arrangeNow();
    }
  };
  c.arrangeNow();
  EXPECT_EQ(log->count("Arrangement requested"), 2u);
  EXPECT_EQ(log->count("Arrangement completed"), 1u);
  EXPECT_FALSE(c.isArranging());
}

TEST_F(ControllerTest, ArrangingFlagIsResetEvenWhenAnObserverThrows) {
  addEntry("a", 1);
  TessaryController& c = ready();
  // The observer throws just before the message is written, so the exception leaves arrangeNow
  // itself. The flag must be reset on that path too, or later requests would be turned away as if
  // an arrangement were still running.
  const auto id = c.addObserver([](ObservedProperty p) {
    if (p == ObservedProperty::statusMessage) throw std::runtime_error("observer");
  });
  EXPECT_ANY_THROW(c.arrangeNow());
  EXPECT_FALSE(c.isArranging());
  c.removeObserver(id);
  c.arrangeNow();
  EXPECT_EQ(c.statusMessage(), "已按加入日期整理主屏幕桌面");
}

TEST_F(ControllerTest, LaunchAtLoginFollowsTheStateReadBack) {
  struct Case {
    bool approvalRequired;
    std::optional<int> failWith;
    bool request;
    bool launchAtLogin;
    std::string message;
  };
  // The message follows the state read back, not the request. In the third row the request is to
  // switch on, but the system still waits for approval and reports off, so the text is the one for
  // a cancelled launch at login.
  const Case cases[] = {
      {false, std::nullopt, true, true, "已设置开机自动启动"},
      {false, std::nullopt, false, false, "已取消开机自动启动"},
      {true, std::nullopt, true, false, "已取消开机自动启动"},
      {false, EACCES, true, false,
       "无法修改开机启动设置：" + std::generic_category().message(EACCES)},
  };
  for (const Case& k : cases) {
    ControllerFixture f;
    f.loginItem->approvalRequired = k.approvalRequired;
    f.loginItem->failWith = k.failWith;
    TessaryController& c = *f.start();
    c.setLaunchAtLogin(k.request);
    EXPECT_EQ(c.launchAtLogin(), k.launchAtLogin) << k.message;
    EXPECT_EQ(c.statusMessage(), k.message);
    EXPECT_EQ(f.log->count("Login item update failed: " +
                           std::generic_category().message(EACCES)),
              k.failWith ? 1u : 0u);
  }
}

// --- Desktop folder grant ---------------------------------------------------------------

TEST_F(ControllerTest, ChooserIsAskedWithItsTextsAndCancelChangesNothing) {
  // The fake chooser has no answer set, which stands for the user closing the dialog: the message,
  // even the start-up text, is left as it was.
  TessaryController& c = *start();
  c.authorizeDesktopFolder();
  ASSERT_EQ(chooser->requests.size(), 1u);
  EXPECT_EQ(chooser->requests[0].message, "请选择你的桌面文件夹");
  EXPECT_EQ(chooser->requests[0].prompt, "授权访问");
  EXPECT_EQ(chooser->requests[0].startDirectory, desktopURL());
  EXPECT_EQ(c.statusMessage(), "准备就绪");
  EXPECT_FALSE(c.desktopURL());
}

TEST_F(ControllerTest, GrantThroughASymbolicLinkIsStoredAsChosen) {
  std::filesystem::create_directory_symlink(desktop, root / "link");
  TessaryController& c = *start();
  // The link leads to the real Desktop folder, so the check accepts it, but the bookmark, the
  // access and the monitor use the path as chosen, not the resolved one.
  const URL chosen = URL::fileURL((root / "link").string(), true);
  chooser->answer = chosen;
  c.authorizeDesktopFolder();
  EXPECT_EQ(c.statusMessage(), "已授权访问桌面文件夹");
  EXPECT_EQ(c.desktopURL(), chosen);
  EXPECT_EQ(preferences->dataForKey("desktopBookmark"), FakeBookmarks::bookmarkOf(chosen));
  EXPECT_THAT(bookmarks->started, ElementsAre(chosen));
  EXPECT_EQ(log->count("Starting desktop monitor for " + chosen.path()), 1u);
}

TEST_F(ControllerTest, FoldersThatAreNotTheUsersDesktopAreRefused) {
  std::filesystem::create_directories(desktop / "sub");
  std::filesystem::create_directories(root / "other" / "Desktop");
  // Three near misses: the parent of the Desktop, a folder inside it, and a folder elsewhere with
  // the same name. The check must therefore compare the place itself, not the last part of the
  // path or a common prefix.
  const std::filesystem::path refused[] = {home, desktop / "sub", root / "other" / "Desktop"};
  TessaryController& c = *start();
  for (const auto& folder : refused) {
    chooser->answer = URL::fileURL(folder.string(), true);
    c.authorizeDesktopFolder();
    EXPECT_EQ(c.statusMessage(), "请选择当前用户的 Desktop 文件夹。") << folder;
    EXPECT_FALSE(c.desktopURL());
  }
  EXPECT_FALSE(preferences->hasObject("desktopBookmark"));
  EXPECT_EQ(bookmarks->createCalls, 0);
}

TEST_F(ControllerTest, GrantingAgainReplacesMonitorAndBookmark) {
  storeGrant();
  TessaryController& c = *start();
  std::filesystem::create_directory_symlink(desktop, root / "link");
  const URL second = URL::fileURL((root / "link").string(), true);
  chooser->answer = second;
  c.authorizeDesktopFolder();
  EXPECT_EQ(c.statusMessage(), "已授权访问桌面文件夹");
  // The access to the old folder is ended exactly once, and that to the new one is begun once, so
  // starts and stops stay paired apart from the grant in use.
  EXPECT_THAT(bookmarks->stopped, ElementsAre(desktopURL()));
  EXPECT_THAT(bookmarks->started, ElementsAre(desktopURL(), second));
  EXPECT_EQ(preferences->dataForKey("desktopBookmark"), FakeBookmarks::bookmarkOf(second));
  EXPECT_EQ(log->count("Starting desktop monitor for " + second.path()), 1u);
}

TEST_F(ControllerTest, OnlyAControllerThatWatchesTheDesktopStartsTheMonitor) {
  // A process that runs one command composes its controller without watching: neither the
  // restored grant nor a new one opens an inotify instance or starts the monitor's thread.
  std::filesystem::create_directory_symlink(desktop, root / "link");
  const URL second = URL::fileURL((root / "link").string(), true);
  struct Case {
    bool watch;
    std::size_t monitors;  // inotify instances while the controller lives
  };
  // The watching case comes again after the other one, to show that a controller without a monitor
  // leaves nothing behind that affects the next.
  for (const Case k : {Case{true, 1}, Case{false, 0}, Case{true, 1}}) {
    // The round before ended by storing the second folder as the grant, so the first one is stored
    // again. The log is cleared as well, since the counts below are per round.
    storeGrant();
    log->clear();
    watchDesktop = k.watch;
    const std::size_t before = inotifyInstances();
    TessaryController& c = *start();
    ASSERT_EQ(c.desktopURL(), desktopURL());
    EXPECT_EQ(inotifyInstances() - before, k.monitors) << k.watch;
    chooser->answer = second;
    c.authorizeDesktopFolder();
    EXPECT_EQ(c.statusMessage(), "已授权访问桌面文件夹");
    // Still one instance and not two: a new grant replaces the running monitor, and the old one
    // has closed its descriptor by the time the command returns.
    EXPECT_EQ(inotifyInstances() - before, k.monitors) << k.watch;
    EXPECT_EQ(log->count("Starting desktop monitor for " + desktop.string()), k.monitors);
    EXPECT_EQ(log->count("Starting desktop monitor for " + second.path()), k.monitors);
    // Destroying the controller must also release the monitor's descriptor, which brings the count
    // back to that before the start. The reference c is no longer valid from here on.
    controller.reset();
    EXPECT_EQ(inotifyInstances(), before) << k.watch;
  }
}

TEST_F(ControllerTest, FailedNewGrantLeavesTheOldGrantWorking) {
  addEntry("a", 1);
  storeGrant();
  TessaryController& c = *start();
  c.setFinderLayoutConfirmed(true);
  // The failure happens while the bookmark is created, before anything is written. The old access
  // may be given up only once the new grant is stored, so the following arrangement still works.
  bookmarks->creationError = EIO;
  chooser->answer = desktopURL();
  c.authorizeDesktopFolder();
  EXPECT_EQ(c.statusMessage(), "无法保存桌面访问授权：" + std::generic_category().message(EIO));
  EXPECT_TRUE(bookmarks->stopped.empty());  // the old access was never ended
  EXPECT_EQ(c.desktopURL(), desktopURL());
  c.arrangeNow();
  EXPECT_EQ(c.statusMessage(), "已按加入日期整理主屏幕桌面");
}

TEST_F(ControllerTest, AGrantThatCannotBeStoredIsNotReportedAndLeavesTheOldGrantWorking) {
  addEntry("a", 1);
  storeGrant();
  TessaryController& c = *start();
  c.setFinderLayoutConfirmed(true);
  // Here the bookmark can be created and the write to the preferences fails, one step later than
  // in the test above. The outcome for the user and for the old grant must be the same.
  preferences->writeError = EROFS;
  chooser->answer = desktopURL();
  c.authorizeDesktopFolder();
  EXPECT_EQ(c.statusMessage(), "无法保存桌面访问授权：" + std::generic_category().message(EROFS));
  EXPECT_TRUE(bookmarks->stopped.empty());
  EXPECT_EQ(c.desktopURL(), desktopURL());
  preferences->writeError.reset();
  c.arrangeNow();
  EXPECT_EQ(c.statusMessage(), "已按加入日期整理主屏幕桌面");
}

TEST_F(ControllerTest, StartupRestoresOnlyAResolvableGrant) {
  {
    ControllerFixture f;  // no key: no grant, nothing logged
    EXPECT_FALSE(f.start()->desktopURL());
    EXPECT_TRUE(f.log->entries().empty());
  }
  {
    ControllerFixture f;  // unresolvable: no grant, silently
    f.storeGrant();
    f.bookmarks->failResolution = true;
    EXPECT_FALSE(f.start()->desktopURL());
    EXPECT_TRUE(f.log->entries().empty());
    EXPECT_EQ(f.controller->statusMessage(), "准备就绪");
  }
  {
    ControllerFixture f;  // stale: restored, logged, bookmark left as it was
    f.storeGrant();
    f.bookmarks->stale = true;
    // A copy taken before the start, so that the comparison below is with the bytes as they were
    // and would notice a bookmark renewed during startup.
    const Bytes stored = *f.preferences->dataForKey("desktopBookmark");
    EXPECT_EQ(f.start()->desktopURL(), f.desktopURL());
    EXPECT_EQ(f.log->count("Restored Desktop authorization for " + f.desktop.string()), 1u);
    EXPECT_EQ(f.preferences->dataForKey("desktopBookmark"), stored);
    EXPECT_EQ(f.bookmarks->createCalls, 0);
  }
}

}  // namespace
}  // namespace tessary
