/*
 * Checks the grid xfdesktop draws its icons on, first as plain calculations on display layouts and
 * then through a whole desktop surface working in a temporary directory. The surface tests build
 * the surface from fake settings, a made-up process list and a fixed display. A request to place
 * icons then passes from the surface to the settings, which switch the file icons off and on, and
 * to the positions file on disk. The fake settings and the fixture share one event list, so the
 * order of switching, waiting and writing can be compared exactly.
 */
#include "host/xfce_surface.h"

#include <gtest/gtest.h>

#include <map>

#include "base/small_file.h"
#include "base/testing/temporary_directory.h"
#include "core/desktop_model.h"
#include "desktop/finder_desktop_error.h"
#include "host/testing/desktop_fakes.h"
#include "host/xfdesktop_icons.h"

namespace tessary::host {
namespace {

namespace fs = std::filesystem;

// The display most cases share. Less a margin of 8 on each side it is 1424x884, the size found in
// the file names below.
const Rect kScreen{{0, 0}, {1440, 900}};

// The grid's cell size is the pitch, the drawn cell plus its gap: 103.2 + 5 = 108.2 across and
// 103.2 + 6 = 109.2 down. At scale 2 everything doubles: origin 19,16 becomes 38,32 and the pitch
// 216.4 by 218.4, while the 13 columns and 8 rows stay. In the last case the desktop's column 12
// runs from 1256.4 to 1359.6 and so crosses the monitors' edge at 1280. Column 13 is therefore the
// first used, and the origin is 1359.6 - 1280 = 79.6 from the primary monitor's left.
TEST(XfdesktopCellsTest, TheGridIsLaidOutAsXfdesktopDoes) {
  struct Case {
    const char* what;
    DisplayLayout layout;
    XfdesktopGridSettings settings;
    CellGrid grid;
    // The number, in the grid over all monitors, of the cell this grid begins with. It differs
    // from 0,0 only where columns on another monitor come before it.
    Cell first{0, 0};
  };
  // At 1440x900 xfdesktop draws 13 columns and 8 rows of 103.2-pixel cells, the first at 19,16,
  // 5 and 6 pixels apart.
  const Case cases[] = {
      {"whole screen", {{kScreen}, 0, kScreen, {}}, {}, {{19, 16}, {108.2, 109.2}, 13, 8}},
      {"icons on the primary monitor above a panel",
       {{kScreen}, 0, Rect{{0, 0}, {1440, 856}}, {}},
       {48, true},
       {{13, 8}, {109.2, 105.2}, 13, 8}},
      {"a display drawn at twice the size",
       {{Rect{{0, 0}, {2880, 1800}}}, 0, Rect{{0, 0}, {2880, 1800}}, {}},
       {48, false, 2},
       {{38, 32}, {216.4, 218.4}, 13, 8}},
      {"larger icons", {{kScreen}, 0, kScreen, {}}, {64, false}, {{16, 16}, {141.6, 146.6}, 10, 6}},
      {"a second monitor to the left of the primary one",
       {{Rect{{0, 0}, {1280, 1024}}, Rect{{1280, 0}, {1440, 900}}}, 1, std::nullopt, {}},
       {48, true},
       {{13, 9}, {109.2, 111.2}, 13, 8}},
      // Across two monitors, no icon goes in a cell crossing their edge: the primary monitor's
      // cells are the grid, numbered from the corner of xfdesktop's.
      {"the primary monitor left of a second one",
       {{kScreen, Rect{{1440, 0}, {1280, 1024}}}, 0, Rect{{0, 0}, {2720, 1024}}, {}},
       {},
       {{18, 19}, {103.2, 110.2}, 13, 8}},
      {"the primary monitor right of a second one",
       {{Rect{{0, 0}, {1280, 1024}}, Rect{{1280, 0}, {1440, 900}}}, 1,
        Rect{{0, 0}, {2720, 1024}}, {}},
       {},
       {{18 + 13 * 103.2 - 1280, 19}, {103.2, 110.2}, 13, 8},
       {13, 0}},
  };
  for (const auto& c : cases) {
    const auto cells = xfdesktopCells(c.layout, c.settings);
    // The result is dereferenced below, so a missing grid has to end the test here.
    ASSERT_TRUE(cells) << c.what;
    EXPECT_EQ(cells->grid.columns, c.grid.columns) << c.what;
    EXPECT_EQ(cells->grid.rows, c.grid.rows) << c.what;
    // The origin may come from sums such as 18 + 13 * 103.2 - 1280, whose rounding depends on
    // their order, hence a tolerance.
    EXPECT_NEAR(cells->grid.origin.x, c.grid.origin.x, 1e-9) << c.what;
    EXPECT_NEAR(cells->grid.origin.y, c.grid.origin.y, 1e-9) << c.what;
    EXPECT_DOUBLE_EQ(cells->grid.cellSize.width, c.grid.cellSize.width) << c.what;
    EXPECT_DOUBLE_EQ(cells->grid.cellSize.height, c.grid.cellSize.height) << c.what;
    EXPECT_EQ(cells->storageScale, 1) << c.what;
    EXPECT_EQ(cells->firstCell, c.first) << c.what;
  }
}

// Halving 2880x1800 gives 1440x900, and the margins then leave 1424x884. Scale 1 has to return the
// layout unchanged.
TEST(XfdesktopCellsTest, AtTwiceTheSizeTheFileIsNamedInXfdesktopsPixels) {
  const Rect screen{{0, 0}, {2880, 1800}};
  const DisplayLayout layout{{screen}, 0, screen, {}};
  EXPECT_EQ(xfdesktopIconsFileName(inXfdesktopPixels(layout, 2)), "icons.screen0-1424x884.rc");
  EXPECT_EQ(inXfdesktopPixels(layout, 1), layout);
}

// Three separate reasons for no grid: a width of 100 is less than one 103.2-pixel cell although
// the height has room for several, the empty layout has no monitor, and an icon size of 0 gives no
// cell.
TEST(XfdesktopCellsTest, NoGridWhereNotOneCellFits) {
  const Rect tiny{{0, 0}, {100, 900}};
  EXPECT_FALSE(xfdesktopCells({{tiny}, 0, tiny, {}}, {}));
  EXPECT_FALSE(xfdesktopCells({}, {}));
  EXPECT_FALSE(xfdesktopCells({{kScreen}, 0, kScreen, {}}, {0, false}));
}

using Events = std::vector<std::string>;

// xfconf and xfdesktop: each change of the icon style is recorded with what the icons file
// holds at that moment.
class FakeSettings final : public XfdesktopSettings {
 public:
  // Keeps a reference to the event list, which therefore has to outlive this object.
  FakeSettings(Events& events, fs::path file) : events_(events), file_(std::move(file)) {}
  std::optional<std::int64_t> number(const std::string& channel,
                                     const std::string& property) override {
    // Properties of xfce4-desktop are keyed by their name alone, others with the channel in front,
    // as in "xsettings/Gdk/WindowScalingFactor". A test that fills the map has to use the same
    // form.
    const auto found = values.find(channel == "xfce4-desktop" ? property : channel + property);
    if (found == values.end()) return std::nullopt;
    return found->second;
  }
  // The value is stored before the event is recorded. A file that cannot be read leaves nothing
  // after "with ", which is how a test sees that no cell was written yet.
  void setInteger(const std::string& property, std::int32_t value) override {
    values[property] = value;
    events_.push_back(property + "=" + std::to_string(value) + " with " +
                      readSmallRegularFile(file_, 1 << 20).value_or(""));
  }
  // The event is recorded before the throw, so a wait that fails still shows in the list.
  void awaitDesktop() override {
    events_.push_back("await");
    if (silent) throw FinderDesktopError::scriptFailed("xfdesktop does not answer");
  }

  bool silent = false;

  std::map<std::string, std::int64_t> values;

 private:
  Events& events_;
  fs::path file_;
};

using host::testing::FixedDisplay;

// The work area is the full screen, so the positions file is the one file() names.
const DisplayLayout kOneMonitor{{kScreen}, 0, kScreen, {}};

class XfceSurfaceTest : public ::testing::Test {
 protected:
  // The settings, the process check and the surface share one fake. The process entry has to match
  // the session in both user number and display, or placing icons is refused.
  XfceSurfaceTest() {
    dir.write("Desktop/a.txt", "x");
    dir.write("Desktop/b]c.txt", "x");
    fs::create_directories(desktop() / "folder");
    auto fake = std::make_shared<FakeSettings>(events, file());
    // A plain pointer for the tests to change values through. The surface's share of the fake
    // keeps it alive.
    settings = fake.get();
    // A process list in which the session's xfdesktop runs.
    dir.write("proc/40/status", "Name:\txfdesktop\nUid:\t1000\t1000\t1000\t1000\n");
    // Entries of a Linux environ file end in a zero byte, which is appended separately because a
    // string built from a literal stops at the first one.
    dir.write("proc/40/environ", std::string("DISPLAY=:0") + '\0');
    auto process = std::make_unique<XfdesktopFileIcons>(
        DesktopSession{1000, {":0", "", "", ""}}, fake, dir.path() / "proc");
    surface = std::make_unique<MetadataDesktopSurface>(
        xfceTraits(), xfceParts(desktop(), dir.path() / "config", fake, std::move(process),
                                std::make_shared<FixedDisplay>(kOneMonitor)));
    grid = xfdesktopCells(kOneMonitor, {})->grid;
  }
  fs::path desktop() const { return dir.path() / "Desktop"; }
  fs::path file() const {
    return dir.path() / "config/xfce4/desktop/icons.screen0-1424x884.rc";
  }
  std::string path(const char* name) const { return (desktop() / name).string(); }

  // Members are destroyed in reverse order, so the surface and its fake go before the events and
  // the directory they use.
  tessary::testing::TemporaryDirectory dir;
  Events events;
  FakeSettings* settings = nullptr;
  std::unique_ptr<MetadataDesktopSurface> surface;
  CellGrid grid;
};

TEST_F(XfceSurfaceTest, CellsAreStoredWhileTheFileIconsAreOff) {
  // Points anywhere in a cell store that cell; they read back as its centre.
  surface->setPositions({{path("a.txt"), {1380, 20}}, {path("folder/"), {1400, 140}}});
  // The folder is given with a final slash, but its group is stored without one.
  const std::string stored = "[xfdesktop-version-4.10.3+-rcfile_format]\n4.10.3+=true\n\n[" +
                             path("a.txt") + "]\nrow=0\ncol=12\n\n[" + path("folder") +
                             "]\nrow=1\ncol=12\n";
  // Both cells are in the file before the style returns to 2, and one switch off and on serves the
  // whole request.
  EXPECT_EQ(events, (Events{"/desktop-icons/style=0 with ", "await",
                            "/desktop-icons/style=2 with " + stored, "await"}));
  EXPECT_EQ(surface->position(path("a.txt")), grid.centreOf({12, 0}));
  EXPECT_EQ(surface->position(path("folder/")), grid.centreOf({12, 1}));
  EXPECT_EQ(surface->position(path("b]c.txt")), unplacedPosition);
  // A name holding brackets is a group of its own, as xfdesktop writes it.
  surface->setPositions({{path("b]c.txt"), {1380, 250}}});
  EXPECT_EQ(surface->position(path("b]c.txt")), grid.centreOf({12, 2}));
  EXPECT_EQ(surface->name(), "xfce");
  ASSERT_EQ(surface->screens().size(), 1u);
  EXPECT_EQ(surface->screens()[0].cells, grid);
}

// The x of -500 lies left of the grid and becomes column 0, and the y of 5000 lies far below it
// and becomes row 7, the last of 8.
TEST_F(XfceSurfaceTest, APlaceBeyondTheGridStoresItsNearestCell) {
  surface->setPositions({{path("a.txt"), {-500, 5000}}});
  EXPECT_EQ(surface->position(path("a.txt")), grid.centreOf({0, 7}));
}

TEST_F(XfceSurfaceTest, AStoredCellBeyondTheGridReadsAsAPointOffIt) {
  // xfdesktop puts such an icon in a free cell of its own choosing: it is not in the queue.
  dir.write("config/xfce4/desktop/icons.screen0-1424x884.rc",
            "[xfdesktop-version-4.10.3+-rcfile_format]\n4.10.3+=true\n[" + path("a.txt") +
                "]\nrow=2\ncol=40\n");
  const auto point = surface->position(path("a.txt"));
  ASSERT_TRUE(point);
  EXPECT_EQ(*point, grid.centreOf({40, 2}));
  // Passes both when the point has no cell and when its column is 13 or more.
  EXPECT_FALSE(grid.cellAt(*point) && grid.cellAt(*point)->column < grid.columns);
}

TEST_F(XfceSurfaceTest, ADesktopWithoutFileIconsIsRefusedAndLeftAlone) {
  // Styles 0 and 1 are written straight into the map, which records no event. An empty list
  // therefore proves that the surface changed nothing itself.
  for (const std::int64_t style : {0, 1}) {
    settings->values["/desktop-icons/style"] = style;
    try {
      surface->setPositions({{path("a.txt"), {1380, 20}}});
      FAIL() << "style " << style << " was not refused";
    } catch (const FinderDesktopError& error) {
      EXPECT_NE(error.text.find("\"File/launcher icons\""), std::string::npos) << error.text;
    }
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(fs::exists(file()));
  }
}

// The first wait throws, after the style went to 0 and before anything is written. The style has
// to be 2 again by the time the error reaches the caller.
TEST_F(XfceSurfaceTest, AnXfdesktopThatDoesNotAnswerGetsItsIconsBack) {
  settings->silent = true;
  EXPECT_THROW(surface->setPositions({{path("a.txt"), {1380, 20}}}), FinderDesktopError);
  EXPECT_EQ(settings->values.at("/desktop-icons/style"), 2);
  EXPECT_FALSE(fs::exists(file()));
}

// Without the process entry the request fails before the first change of a setting.
TEST_F(XfceSurfaceTest, NothingIsStoredWhenXfdesktopDoesNotRun) {
  fs::remove_all(dir.path() / "proc/40");
  EXPECT_THROW(surface->setPositions({{path("a.txt"), {1380, 20}}}), FinderDesktopError);
  EXPECT_TRUE(events.empty());
  EXPECT_FALSE(fs::exists(file()));
}

// The display's 1440x900 is 720x450 in xfdesktop's pixels, and the margins leave 704x434. The
// position still reads back in the display's own pixels, as the centre of a cell of the scale 2
// grid.
TEST_F(XfceSurfaceTest, AtTwiceTheSizeItWritesTheFileOfXfdesktopsPixels) {
  settings->values["xsettings/Gdk/WindowScalingFactor"] = 2;
  surface->setPositions({{path("a.txt"), {1380, 20}}});
  EXPECT_TRUE(fs::exists(dir.path() / "config/xfce4/desktop/icons.screen0-704x434.rc"));
  EXPECT_FALSE(fs::exists(file()));
  const auto cells = xfdesktopCells(kOneMonitor, {48, false, 2});
  ASSERT_TRUE(cells);
  EXPECT_EQ(surface->position(path("a.txt")),
            cells->grid.centreOf(*cells->grid.clampedCellAt({1380, 20})));
}

// The settings change after the surface was built, so the grid has to come from values read when
// it is asked for.
TEST_F(XfceSurfaceTest, ItsGridFollowsTheIconSizeSetting) {
  settings->values["/desktop-icons/icon-size"] = 64;
  settings->values["/desktop-icons/primary"] = 1;
  const auto cells = xfdesktopCells(kOneMonitor, {64, true, 1});
  ASSERT_EQ(surface->screens().size(), 1u);
  EXPECT_EQ(surface->screens()[0].cells, cells->grid);
}

}  // namespace
}  // namespace tessary::host
