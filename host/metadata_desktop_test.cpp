/*
 * Exercises MetadataDesktopSurface with the traits of Nemo, Caja and GNOME's desktop icons
 * extension, on a real temporary Desktop folder but with fake stores, process and display. The
 * fakes append to one shared event list, so a test can check the order of quitting, storing,
 * starting and showing across them. The fixture builds the surface and keeps raw pointers to the
 * fakes it owns; a test therefore builds the surface first, then fills the stores or sets up
 * failures, then calls the surface. Expected points are in desktop coordinates, which start at the
 * primary monitor's top-left corner, with y counted downwards.
 */
#include "host/metadata_desktop.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <numeric>

#include "core/desktop_model.h"
#include "desktop/finder_desktop_error.h"
#include "host/caja_surface.h"
#include "host/ding_surface.h"
#include "host/nemo_surface.h"

namespace tessary::host {
namespace {

using ::testing::ElementsAre;
using Events = std::vector<std::string>;

// Metadata kept in memory, used both for file metadata and for the desktop's key file; the label
// tells the two apart in the event list. It can fail in two ways: requireWritable refuses up
// front, while writesLeft lets a batch fail halfway.
class FakeStore final : public MetadataStoring {
 public:
  FakeStore(Events& events, std::string label) : events_(events), label_(std::move(label)) {}

  std::map<std::string, std::string> read(const std::string& subject,
                                          const std::vector<std::string>& names) override {
    std::map<std::string, std::string> values;
    for (const auto& name : names) {
      // Indexing creates an empty entry for an unknown subject, so reading one is harmless and
      // simply finds no values. A name without a value is left out of the result rather than
      // returned as empty text.
      auto found = data[subject].find(name);
      if (found != data[subject].end()) values[name] = found->second;
    }
    return values;
  }
  void write(const std::string& subject, const MetadataAttributes& attributes) override {
    // Checked before the event is recorded and before data changes, so a failed write leaves no
    // trace in either. With writesLeft = 1 the first write succeeds and the second throws.
    if (writesLeft == 0) throw FinderDesktopError::scriptFailed("disk full");
    --writesLeft;
    events_.push_back(label_ + " " + subject);
    for (const auto& [name, value] : attributes) data[subject][name] = value;
  }
  void requireWritable(const std::string&) override {
    if (!writable) throw FinderDesktopError::scriptFailed("no metadata service");
  }

  // By subject, then by attribute name. Tests write here directly to play what the desktop stored
  // earlier, and such entries use up no writesLeft and record no event.
  std::map<std::string, std::map<std::string, std::string>> data;
  int writesLeft = 1000;
  bool writable = true;

 private:
  Events& events_;
  std::string label_;
};

// Records the calls without changing running: stop() leaves it true, so a test that needs a
// desktop that is away sets it to false itself.
class FakeProcess final : public DesktopProcessControlling {
 public:
  explicit FakeProcess(Events& events) : events_(events) {}
  bool isRunning() override { return running; }
  void stop() override { events_.push_back("stop"); }
  void start() override {
    // Recorded before the failure, so the event list shows an attempted start even when startWorks
    // is false.
    events_.push_back("start");
    if (!startWorks) throw FinderDesktopError::scriptFailed("did not start again");
  }
  bool running = true;
  bool startWorks = true;

 private:
  Events& events_;
};

class FakeDisplay final : public DisplayLayoutReading {
 public:
  explicit FakeDisplay(DisplayLayout layout) : layout_(std::move(layout)) {}
  DisplayLayout displayLayout() override { return layout_; }

 private:
  DisplayLayout layout_;
};

// Two monitors: a 1280x1024 one on the left and the primary 1920x1080 at x = 1280.
const DisplayLayout kTwoMonitors{{{{0, 0}, {1280, 1024}}, {{1280, 0}, {1920, 1080}}}, 1, {}, {}};

// Owns the folder tree, the event list and the settings that the fakes and callbacks refer to.
// Surfaces are locals of the tests, so they are gone before the fixture they point into.
class MetadataDesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folders.
    // The tree is still removed first, in case an earlier run with the same id ended before
    // TearDown.
    root_ = std::filesystem::temp_directory_path() /
            ("tessary-metadata-desktop-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(desktop() / "Projects");
    std::filesystem::create_directories(desktop() / ".cache");
    std::filesystem::create_directories(root_ / "media" / "USB STICK");
    for (const char* name : {"b.txt", "a.pdf", "secret.txt", ".profile"}) {
      std::ofstream(desktop() / name) << "x";
    }
    // A .hidden file names entries that the desktop does not show. secret.txt exists on disk but
    // must be missing from the listing, like the dot files.
    std::ofstream(desktop() / ".hidden") << "secret.txt\n";
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  std::filesystem::path desktop() const { return root_ / "Desktop"; }
  // Gives the path without a final "/", which is also the subject that file metadata is stored
  // under. Tests append "/" where they mean a folder as it is listed; volume() already ends with
  // one.
  std::string at(const char* name) const { return (desktop() / name).string(); }
  std::string volume() const { return (root_ / "media" / "USB STICK").string() + "/"; }

  // Points files_, keys_ and process_ at the fakes of the new surface, so after a second call they
  // no longer reach the first surface's fakes. They dangle once that surface is destroyed.
  std::unique_ptr<MetadataDesktopSurface> make(MetadataDesktopTraits traits,
                                               bool volumesVisible = true,
                                               DisplayLayout layout = kTwoMonitors) {
    MetadataDesktopParts parts;
    parts.desktopFolder = desktop();
    // The second folder is never created: a volume folder that does not exist must add no items
    // and cause no failure.
    parts.volumeFolders = {root_ / "media", root_ / "missing"};
    parts.volumesVisible = volumesVisible;
    auto files = std::make_unique<FakeStore>(events_, "file");
    auto keys = std::make_unique<FakeStore>(events_, "key");
    auto process = std::make_unique<FakeProcess>(events_);
    files_ = files.get();
    keys_ = keys.get();
    process_ = process.get();
    parts.files = std::move(files);
    parts.desktop = std::move(keys);
    parts.process = std::move(process);
    parts.display = std::make_unique<FakeDisplay>(std::move(layout));
    // A fixed clock, so that the stored timestamp can be compared exactly.
    parts.now = [] { return 1797587841LL; };
    return std::make_unique<MetadataDesktopSurface>(std::move(traits), std::move(parts));
  }
  // Nemo with "Auto-arrange" turned off on the primary monitor.
  std::unique_ptr<MetadataDesktopSurface> manualNemo() {
    auto surface = make(nemoTraits());
    // The group carries the number of the primary monitor, which is 1 in kTwoMonitors, the layout
    // make() uses by default. The entry has to be written after make(), since that call creates
    // the store.
    keys_->data["desktop-monitor-1"]["nemo-icon-view-auto-layout"] = "false";
    return surface;
  }

  // GNOME's desktop icons extension with its standard icons: it shows stored positions when
  // told, and keeps itself arranged when arranges is set.
  std::unique_ptr<MetadataDesktopSurface> ding(DisplayLayout layout) {
    // Unlike make(), this sets up no key file and no volumes: parts.desktop stays empty and keys_
    // is not touched, so tests of this surface must not use keys_.
    MetadataDesktopParts parts;
    parts.desktopFolder = desktop();
    auto files = std::make_unique<FakeStore>(events_, "file");
    auto process = std::make_unique<FakeProcess>(events_);
    files_ = files.get();
    process_ = process.get();
    parts.files = std::move(files);
    parts.process = std::move(process);
    parts.display = std::make_unique<FakeDisplay>(std::move(layout));
    parts.now = [] { return 1797587841LL; };
    // Looks up dingGeometry_ at each call, so a test may change it after building the surface.
    // While it is empty, the cells follow from the layout alone.
    parts.cells = [this](const DisplayLayout& shown) {
      return dingCells(shown, dingGeometry_, "standard");
    };
    parts.showStored = [this](const std::vector<std::string>& paths) {
      // One event for each call, with all its paths in order, so a test can tell one notice for a
      // batch from a notice for each icon. Paths come as listed, with "/" after folders, whereas
      // store events name the subject without it.
      std::string event = "show";
      for (const std::string& path : paths) event += " " + path;
      events_.push_back(event);
    };
    parts.arrangesItself = [this] { return dingArranges_; };
    // Read only while the surface is built: a test that wants newcomers watched must set
    // dingSleep_ before it calls ding(). Without it newcomerWatch stays zero and nothing is
    // watched.
    if (dingSleep_) {
      parts.newcomerWatch = std::chrono::seconds(5);
      parts.sleep = dingSleep_;
    }
    return std::make_unique<MetadataDesktopSurface>(dingTraits(), std::move(parts));
  }

  std::filesystem::path root_;
  Events events_;
  bool dingArranges_ = false;
  std::vector<DingDesktop> dingGeometry_;  // what the extension says of its desktops
  // Set: the extension's new icons are watched, and each wait is this call.
  std::function<void(std::chrono::milliseconds)> dingSleep_;
  // Not owned: they point into the surface built last, and stay null until one is built.
  FakeStore* files_ = nullptr;
  FakeStore* keys_ = nullptr;
  FakeProcess* process_ = nullptr;
};

TEST_F(MetadataDesktopTest, ListsVisibleEntriesByNameThenVolumes) {
  // Bytewise order puts "Projects" before "a.pdf", because capitals sort before small letters. The
  // volume comes last whatever its name, since volumes follow all folder entries.
  EXPECT_THAT(make(nemoTraits())->itemPaths(),
              ElementsAre(at("Projects") + "/", at("a.pdf"), at("b.txt"), volume()));
  EXPECT_THAT(make(nemoTraits(), false)->itemPaths(),
              ElementsAre(at("Projects") + "/", at("a.pdf"), at("b.txt")));
}

TEST_F(MetadataDesktopTest, ReadsStoredCornersAsIconCentres) {
  auto surface = make(nemoTraits());
  // The centre is the corner plus half of the 48-pixel icon: 1336 + 24 = 1360 and 81 + 24 = 105.
  // Monitor 0 begins 1280 pixels left of the primary one, so the next corner gives -1280 + 10 + 24
  // = -1246.
  files_->data[at("a.pdf")] = {{"nemo-icon-position", "1336,81"}, {"monitor", "1"}};
  files_->data[at("b.txt")] = {{"nemo-icon-position", "10,20"}, {"monitor", "0"}};
  files_->data[at("Projects")] = {{"nemo-icon-position", "100,100"}};  // no monitor: primary
  // A volume's position lives in the key file under its group, not in file metadata. Monitor -1
  // names no monitor, so the corner counts from the primary one: -24 + 24 = 0.
  keys_->data["USB STICK.volume"] = {{"nemo-icon-position", "-24,-24"}, {"monitor", "-1"}};
  EXPECT_EQ(surface->position(at("a.pdf")), (Point{1360, 105}));
  EXPECT_EQ(surface->position(at("b.txt")), (Point{-1246, 44}));
  EXPECT_EQ(surface->position(at("Projects")), (Point{124, 124}));
  EXPECT_EQ(surface->position(at("Projects") + "/"), (Point{124, 124}));
  EXPECT_EQ(surface->position(volume()), (Point{0, 0}));

  // Caja counts from the corner of the whole screen, left of the primary monitor here.
  auto caja = make(cajaTraits());
  // files_ now means the Caja surface's own store, which starts empty. The whole screen begins
  // 1280 pixels left of the primary monitor, so 2616 + 24 - 1280 = 1360.
  files_->data[at("a.pdf")] = {{"caja-icon-position", "2616,81"}};
  EXPECT_EQ(caja->position(at("a.pdf")), (Point{1360, 105}));
}

TEST_F(MetadataDesktopTest, NeverPlacedOrUnreadableIsUnplacedAndUnknownIsNothing) {
  auto surface = make(nemoTraits());
  files_->data[at("b.txt")] = {{"nemo-icon-position", "12,abc"}};
  // Two different answers: unplacedPosition is for a listed item whose position is missing or
  // cannot be parsed, nullopt is for a path that is not listed. The hidden secret.txt counts as
  // not listed although the file exists.
  EXPECT_EQ(surface->position(at("a.pdf")), unplacedPosition);
  EXPECT_EQ(surface->position(at("b.txt")), unplacedPosition);
  EXPECT_EQ(surface->position(at("secret.txt")), std::nullopt);
  EXPECT_EQ(surface->position(at("nothing")), std::nullopt);
}

TEST_F(MetadataDesktopTest, ReadsABatchAsEachPathAlone) {
  auto surface = make(nemoTraits());
  files_->data[at("a.pdf")] = {{"nemo-icon-position", "1336,81"}, {"monitor", "1"}};
  files_->data[at("b.txt")] = {{"nemo-icon-position", "10,20"}, {"monitor", "0"}};
  // A stored position does not make a hidden file an item, so this one must still read as nothing.
  files_->data[at("secret.txt")] = {{"nemo-icon-position", "10,20"}};
  keys_->data["USB STICK.volume"] = {{"nemo-icon-position", "-24,-24"}, {"monitor", "-1"}};
  // The batch is out of listing order and names b.txt twice: results must follow the order of the
  // request, with one for each path, duplicates included.
  const std::vector<std::string> paths = {at("b.txt"),      at("Projects") + "/", at("nothing"),
                                          at("secret.txt"), volume(),             at("a.pdf"),
                                          at("b.txt")};
  std::vector<std::optional<Point>> alone;
  for (const std::string& path : paths) alone.push_back(surface->position(path));
  EXPECT_EQ(surface->positions(paths), alone);
  // Also compared with fixed values, because a mistake shared by position() and positions() would
  // pass the comparison above.
  EXPECT_EQ(alone, (std::vector<std::optional<Point>>{Point{-1246, 44}, unplacedPosition,
                                                      std::nullopt, std::nullopt, Point{0, 0},
                                                      Point{1360, 105}, Point{-1246, 44}}));
}

TEST_F(MetadataDesktopTest, PlacementBatchRestartsTheDesktopOnceAndReadsBack) {
  auto surface = manualNemo();
  // gone.txt is not an item and is skipped without failing the batch. The fractional point shows
  // the rounding: 1360.4 - 24 = 1336.4 is stored as 1336 and 328.6 - 24 = 304.6 as 305, which read
  // back as 1360 and 329.
  surface->setPositions({{at("a.pdf"), {1360, 105}},
                         {at("gone.txt"), {1360, 217}},
                         {at("Projects") + "/", {1360.4, 328.6}},
                         {volume(), {1230, 105}}});
  // All writes must fall between the one stop and the one start. The folder is stored under its
  // path without "/", and the volume goes to the key file.
  EXPECT_THAT(events_, ElementsAre("stop", "file " + at("a.pdf"), "file " + at("Projects"),
                                   "key USB STICK.volume", "start"));
  EXPECT_EQ(files_->data[at("a.pdf")],
            (std::map<std::string, std::string>{{"nemo-icon-position", "1336,81"},
                                                {"nemo-icon-position-timestamp", "1797587841"},
                                                {"monitor", "1"}}));
  EXPECT_EQ(surface->position(at("a.pdf")), (Point{1360, 105}));
  EXPECT_EQ(surface->position(at("Projects")), (Point{1360, 329}));
  EXPECT_EQ(surface->position(volume()), (Point{1230, 105}));
}

// Nemo keeps each corner with the monitor it counts from: a point on the left monitor of
// kTwoMonitors is stored there, and reads back the same; one on no monitor counts from the
// primary one, as before.
TEST_F(MetadataDesktopTest, APointOnAnotherMonitorIsStoredWithThatMonitor) {
  auto surface = manualNemo();
  // The first point lies on the left monitor: -1246 + 1280 - 24 = 10. The second is left of both
  // monitors, so its corner counts from the primary one and stays negative: -1400 - 24 = -1424.
  surface->setPositions({{at("a.pdf"), {-1246, 44}}, {at("b.txt"), {-1400, 44}}});
  EXPECT_EQ(files_->data[at("a.pdf")]["nemo-icon-position"], "10,20");
  EXPECT_EQ(files_->data[at("a.pdf")]["monitor"], "0");
  EXPECT_EQ(surface->position(at("a.pdf")), (Point{-1246, 44}));
  EXPECT_EQ(files_->data[at("b.txt")]["nemo-icon-position"], "-1424,20");
  EXPECT_EQ(files_->data[at("b.txt")]["monitor"], "1");
}

TEST_F(MetadataDesktopTest, NothingToPlaceTouchesNothing) {
  auto surface = manualNemo();
  // Neither an empty batch nor one with only unknown paths may restart the desktop, so not even a
  // stop is recorded.
  surface->setPositions({});
  surface->setPositions({{at("gone.txt"), {1, 1}}});
  EXPECT_TRUE(events_.empty());
}

TEST_F(MetadataDesktopTest, RefusalsBeforeAnythingIsWritten) {
  // Expects a scriptFailed error whose text contains the needle, and no events at all: every
  // refusal has to come before the desktop is quit, or the user's desktop would restart for
  // nothing.
  const auto expectRefused = [&](MetadataDesktopSurface& surface, const std::string& needle) {
    try {
      surface.setPositions({{at("a.pdf"), {1360, 105}}});
      // ADD_FAILURE does not return from the lambda as FAIL would, so the check of the event list
      // still runs.
      ADD_FAILURE() << "no failure for " << needle;
    } catch (const FinderDesktopError& error) {
      EXPECT_EQ(error.kind, FinderDesktopError::Kind::scriptFailed);
      EXPECT_THAT(error.text, ::testing::HasSubstr(needle));
    }
    EXPECT_TRUE(events_.empty()) << needle;
  };
  {
    auto surface = manualNemo();
    process_->running = false;
    expectRefused(*surface, "is not running");
  }
  {
    auto surface = make(nemoTraits());  // never told otherwise: Nemo arranges by itself
    expectRefused(*surface, "Auto-arrange");
  }
  {
    auto surface = make(cajaTraits());
    keys_->data["directory"]["caja-icon-view-auto-layout"] = "true";
    expectRefused(*surface, "caja-icon-view-auto-layout");
  }
  {
    auto surface = manualNemo();
    // The store refuses when asked in advance, which must happen before the stop. A failure during
    // the writes themselves is a different case, set up with writesLeft.
    files_->writable = false;
    expectRefused(*surface, "no metadata service");
  }
}

TEST_F(MetadataDesktopTest, FailedWriteStillRestartsAndSaysHowFarItGot) {
  auto surface = manualNemo();
  // The write for a.pdf succeeds, the one for b.txt throws, and Projects is never tried, which
  // makes 1 of 3. The start must follow all the same, or the user would be left without a desktop.
  files_->writesLeft = 1;
  try {
    surface->setPositions(
        {{at("a.pdf"), {1360, 105}}, {at("b.txt"), {1360, 217}}, {at("Projects"), {1360, 329}}});
    FAIL() << "no failure";
  } catch (const FinderDesktopError& error) {
    EXPECT_EQ(error.text, "stored the icon positions of 1 of 3 items, then: disk full");
  }
  EXPECT_THAT(events_, ElementsAre("stop", "file " + at("a.pdf"), "start"));
}

TEST_F(MetadataDesktopTest, DesktopThatDoesNotComeBackIsReported) {
  auto surface = manualNemo();
  process_->startWorks = false;
  try {
    surface->setPositions({{at("a.pdf"), {1360, 105}}});
    FAIL() << "no failure";
  } catch (const FinderDesktopError& error) {
    // By now the positions are stored, so the message has to say so and then add the text of the
    // start failure.
    EXPECT_EQ(error.text, "stored all icon positions, but did not start again");
  }
}

// One 1440 x 900 monitor with a 32-pixel top bar: 11 x 7 cells of 130 x 124 below it.
const DisplayLayout kOneMonitor{{{{0, 0}, {1440, 900}}}, 0, Rect{{0, 32}, {1440, 868}}, {}};
// Seven rows fill the height exactly, 32 + 7 * 124 = 900, but eleven columns reach only 11 * 130 =
// 1430, so the last 10 pixels of the width belong to no cell.
const CellGrid kDingCells{{0, 32}, {130, 124}, 11, 7};

TEST_F(MetadataDesktopTest, CellDesktopReportsItsCellsWithThePrimaryScreen) {
  const std::vector<Screen> screens = ding(kOneMonitor)->screens();
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_EQ(screens.front().cells, kDingCells);
  EXPECT_EQ(screens.front().frame, (Rect{{0, 0}, {1440, 900}}));
  EXPECT_EQ(make(nemoTraits())->screens().front().cells, std::nullopt);
}

// GNOME under Wayland with two monitors of different sizes (as Mutter and the extension
// described them): the primary 1920x1080 one at the left with the top bar, a 1280x1024 one
// right of it. The queue's screen is the primary one, its cells below the top bar.
TEST_F(MetadataDesktopTest, CellDesktopOnTwoMonitorsDrivesThePrimaryOnesArea) {
  const DisplayLayout layout{{{{0, 0}, {1920, 1080}}, {{1920, 0}, {1280, 1024}}}, 0, {},
                             {{{0, 32}, {1920, 1048}}, {{1920, 0}, {1280, 1024}}}};
  dingGeometry_ = {{{{0, 0}, {1920, 1080}}, 1, 32, 0, 0, 0, 0, 0},
                   {{{1920, 0}, {1280, 1024}}, 1, 0, 0, 0, 0, 1, 0}};
  auto surface = ding(layout);
  const std::vector<Screen> screens = surface->screens();
  ASSERT_EQ(screens.size(), 2u);
  EXPECT_EQ(screens[0].frame, (Rect{{0, 0}, {1920, 1080}}));
  // Screen frames count y upwards from the bottom of the primary monitor, unlike the layout.
  // Taking 32 pixels off the top therefore leaves y at 0 and shortens the height to 1048. The
  // second monitor's bottom edge is at 1080 - 1024 = 56.
  EXPECT_EQ(screens[0].visibleFrame, (Rect{{0, 0}, {1920, 1048}}));
  const CellGrid cells{{0, 32}, {128, 116}, 15, 9};
  EXPECT_EQ(screens[0].cells, cells);
  EXPECT_EQ(screens[1].frame, (Rect{{1920, 56}, {1280, 1024}}));

  // The stored corner is two pixels into the cell: 14 * 128 + 2 = 1794 and 32 + 2 = 34.
  surface->setPositions({{at("a.pdf"), cells.centreOf({14, 0})}});
  EXPECT_EQ(files_->data[at("a.pdf")]["nautilus-icon-position"], "1794,34");
  EXPECT_EQ(surface->position(at("a.pdf")), cells.centreOf({14, 0}));
}

TEST_F(MetadataDesktopTest, CellDesktopReadsEveryStoredCornerAsItsCellsCentre) {
  auto surface = ding(kOneMonitor);
  // Where the extension itself puts the icons of cells (10, 0) and (10, 1): two pixels into
  // each cell as it draws them, which is a few pixels right of the even division.
  files_->data[at("a.pdf")] = {{"nautilus-icon-position", "1311,34"}};
  // Corners are matched to the cell that contains them: 1311 / 130 gives column 10, and (158 - 32)
  // / 124 gives row 1. A corner at 1435 would fall in column 11, which does not exist, so it is
  // taken as column 10.
  files_->data[at("b.txt")] = {{"nautilus-icon-position", "1311,158"}};
  files_->data[at("Projects")] = {{"nautilus-icon-position", "1435,40"}};  // past the last column
  files_->data[at("secret.txt")] = {{"nautilus-icon-position", ""}};       // cleared
  EXPECT_EQ(surface->positions({at("a.pdf"), at("b.txt"), at("Projects") + "/", at("secret.txt")}),
            (std::vector<std::optional<Point>>{kDingCells.centreOf({10, 0}),
                                               kDingCells.centreOf({10, 1}),
                                               kDingCells.centreOf({10, 0}), std::nullopt}));

  // On another monitor a corner stays the point it is, off the primary display.
  auto twoMonitors = ding(kTwoMonitors);
  // Off the primary monitor neither cells nor half an icon come in; only the origin changes: 100 -
  // 1280 = -1180.
  files_->data[at("a.pdf")] = {{"nautilus-icon-position", "100,100"}};
  EXPECT_EQ(twoMonitors->position(at("a.pdf")), (Point{-1180, 100}));
}

TEST_F(MetadataDesktopTest, CellDesktopStoresCellCornersAndIsToldOnceWithoutARestart) {
  auto surface = ding(kOneMonitor);
  // Only the cell under a point matters: 1240 / 130 gives column 9, stored as 9 * 130 + 2 = 1172.
  // A point left of the grid moves to the nearest column, 0, and is stored at 2.
  surface->setPositions({{at("a.pdf"), kDingCells.centreOf({10, 1})},
                         {at("gone.txt"), kDingCells.centreOf({10, 2})},
                         {at("Projects") + "/", {1240, 40}},  // anywhere in cell (9, 0)
                         {at("b.txt"), kDingCells.centreOf({-1, 0})}});  // past the grid
  EXPECT_THAT(events_, ElementsAre("file " + at("a.pdf"), "file " + at("Projects"),
                                   "file " + at("b.txt"),
                                   "show " + at("a.pdf") + " " + at("Projects") + "/ " +
                                       at("b.txt")));
  // Comparing the whole map also shows that neither a timestamp nor a monitor is written for this
  // desktop.
  EXPECT_EQ(files_->data[at("a.pdf")],
            (std::map<std::string, std::string>{{"nautilus-icon-position", "1302,158"}}));
  EXPECT_EQ(files_->data[at("Projects")]["nautilus-icon-position"], "1172,34");
  EXPECT_EQ(files_->data[at("b.txt")]["nautilus-icon-position"], "2,34");
  EXPECT_EQ(surface->position(at("a.pdf")), kDingCells.centreOf({10, 1}));
  EXPECT_EQ(surface->position(at("Projects")), kDingCells.centreOf({9, 0}));
}

// The primary monitor right of another (kTwoMonitors): a point on the other monitor is stored
// as the corner it is and reads back the same, so a restore puts an icon back there; one on
// no monitor still shows in the nearest cell of the primary one.
TEST_F(MetadataDesktopTest, CellDesktopStoresAPointOnAnotherMonitorAsItIs) {
  dingGeometry_ = {{{{0, 0}, {1280, 1024}}, 1, 0, 0, 0, 0, 0, 1},
                   {{{1280, 0}, {1920, 1080}}, 1, 32, 0, 0, 0, 1, 1}};
  auto surface = ding(kTwoMonitors);
  const CellGrid cells{{0, 32}, {128, 116}, 15, 9};
  ASSERT_EQ(surface->screens().front().cells, cells);
  // Stored corners count from the left edge of the whole screen, 1280 pixels left of the primary
  // monitor: 130 - 1280 = -1150. Storing adds the 1280 back, so -130 becomes 1150.
  files_->data[at("a.pdf")] = {{"nautilus-icon-position", "130,2"}};
  const std::optional<Point> onTheLeft = surface->position(at("a.pdf"));
  ASSERT_EQ(onTheLeft, (Point{-1150, 2}));

  surface->setPositions({{at("a.pdf"), *onTheLeft},
                         {at("Projects") + "/", {-130, 258}},
                         {at("b.txt"), {-1400, 100}}});  // left of every monitor
  EXPECT_EQ(files_->data[at("a.pdf")]["nautilus-icon-position"], "130,2");
  EXPECT_EQ(files_->data[at("Projects")]["nautilus-icon-position"], "1150,258");
  // Nearest cell of the primary monitor, two pixels in, counted from the screen's corner: 1280 + 2
  // = 1282 and 32 + 2 = 34.
  EXPECT_EQ(files_->data[at("b.txt")]["nautilus-icon-position"], "1282,34");
  EXPECT_EQ(surface->position(at("a.pdf")), onTheLeft);
  EXPECT_EQ(surface->position(at("Projects")), (Point{-130, 258}));
  EXPECT_EQ(surface->position(at("b.txt")), cells.centreOf({0, 0}));
}

// The extension stores a free cell of its own for a file it takes in only after our position
// was stored: such a newcomer is stored and shown again. Icons that had a position before are
// not waited for.
TEST_F(MetadataDesktopTest, CellDesktopStoresANewcomerAgainWhereTheDesktopPutItsOwnCell) {
  std::vector<std::chrono::milliseconds> waits;
  // Plays the extension: during the second wait it overwrites the stored position of b.txt with a
  // corner in cell (2, 0). The call returns at once, so the test takes no real time; waits only
  // adds up what was asked for.
  dingSleep_ = [&](std::chrono::milliseconds time) {
    waits.push_back(time);
    if (waits.size() == 2) files_->data[at("b.txt")]["nautilus-icon-position"] = "263,34";
  };
  auto surface = ding(kOneMonitor);
  // An earlier position keeps a.pdf out of the watch, which is why it appears in the first store
  // and show but not in the repeated ones.
  files_->data[at("a.pdf")] = {{"nautilus-icon-position", "2,34"}};
  surface->setPositions({{at("a.pdf"), kDingCells.centreOf({10, 1})},
                         {at("b.txt"), kDingCells.centreOf({10, 2})}});
  EXPECT_THAT(events_, ElementsAre("file " + at("a.pdf"), "file " + at("b.txt"),
                                   "show " + at("a.pdf") + " " + at("b.txt"),
                                   "file " + at("b.txt"), "show " + at("b.txt")));
  EXPECT_EQ(files_->data[at("b.txt")]["nautilus-icon-position"], "1302,282");
  // Watched until the extension left it alone for a second and a half after the second store.
  const auto watched = std::accumulate(waits.begin(), waits.end(), std::chrono::milliseconds{0});
  // The first two waits make up 500 milliseconds; the repeated store then starts the quiet time of
  // 1500 anew. The five-second limit is not reached.
  EXPECT_EQ(watched, std::chrono::milliseconds(2000));

  waits.clear();
  events_.clear();
  // b.txt has a stored position by now, so it is no longer a newcomer and this batch must not wait
  // at all.
  surface->setPositions({{at("b.txt"), kDingCells.centreOf({10, 3})}});
  EXPECT_TRUE(waits.empty());
  EXPECT_THAT(events_, ElementsAre("file " + at("b.txt"), "show " + at("b.txt")));
}

TEST_F(MetadataDesktopTest, CellDesktopAtTwiceTheSizeStoresItsOwnPixels) {
  // 2880 x 1800 drawn at scale 2: the extension lays out and stores 1440 x 900 pixels.
  dingGeometry_ = {{{{0, 0}, {2880, 1800}}, 2, 64, 0, 0, 0, 0, 0}};
  auto surface = ding({{{{0, 0}, {2880, 1800}}}, 0, Rect{{0, 64}, {2880, 1736}}, {}});
  const CellGrid cells{{0, 64}, {260, 248}, 11, 7};
  EXPECT_EQ(surface->screens().front().cells, cells);
  // Stored pixels are doubled before the cell is looked up: 1311 * 2 = 2622, and 2622 / 260 gives
  // column 10; 158 * 2 = 316, and (316 - 64) / 248 gives row 1.
  files_->data[at("a.pdf")] = {{"nautilus-icon-position", "1311,158"}};  // its own, cell (10, 1)
  EXPECT_EQ(surface->position(at("a.pdf")), cells.centreOf({10, 1}));
  surface->setPositions({{at("b.txt"), cells.centreOf({9, 2})}});
  // The cell's corner is halved before the two pixels are added: 9 * 260 / 2 + 2 = 1172 and (64 +
  // 2 * 248) / 2 + 2 = 282.
  EXPECT_EQ(files_->data[at("b.txt")]["nautilus-icon-position"], "1172,282");
  EXPECT_EQ(surface->position(at("b.txt")), cells.centreOf({9, 2}));
}

TEST_F(MetadataDesktopTest, CellDesktopRefusesWhileItKeepsItselfArrangedOrIsAway) {
  struct Case {
    const char* name;
    bool arranges;
    bool running;
    const char* needle;
  };
  // Each case has just one reason to refuse, so the needle shows which check answered.
  for (const Case& c : {Case{"keeps itself arranged", true, true, "\"Keep Arranged...\""},
                        Case{"not running", false, false, "is not running"}}) {
    SCOPED_TRACE(c.name);
    events_.clear();
    dingArranges_ = c.arranges;
    // A new surface for each case brings a new process fake, so running has to be set after this
    // line.
    auto surface = ding(kOneMonitor);
    process_->running = c.running;
    try {
      surface->setPositions({{at("a.pdf"), kDingCells.centreOf({10, 0})}});
      ADD_FAILURE() << "no failure";
    } catch (const FinderDesktopError& error) {
      EXPECT_THAT(error.text, ::testing::HasSubstr(c.needle));
    }
    EXPECT_TRUE(events_.empty());
  }
}

TEST_F(MetadataDesktopTest, CellDesktopIsToldOfWhatWasStoredBeforeAFailedWrite) {
  auto surface = ding(kOneMonitor);
  files_->writesLeft = 1;
  try {
    surface->setPositions({{at("a.pdf"), kDingCells.centreOf({10, 0})},
                           {at("b.txt"), kDingCells.centreOf({10, 1})}});
    FAIL() << "no failure";
  } catch (const FinderDesktopError& error) {
    EXPECT_EQ(error.text, "stored the icon positions of 1 of 2 items, then: disk full");
  }
  // The running desktop must hear of a.pdf although the batch failed, or it would go on showing
  // the old place of an icon whose position was stored. b.txt was not stored and must not be
  // named.
  EXPECT_THAT(events_, ElementsAre("file " + at("a.pdf"), "show " + at("a.pdf")));
}

TEST(VolumeGroupTest, SlashesBecomeDashes) {
  // Only the slash is replaced; the space stays in the group name, as the tests above rely on for
  // "USB STICK.volume".
  EXPECT_EQ(volumeGroup("USB STICK"), "USB STICK.volume");
  EXPECT_EQ(volumeGroup("a/b"), "a-b.volume");
}

}  // namespace
}  // namespace tessary::host
