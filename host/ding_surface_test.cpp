// Tests of the pieces of GNOME's desktop icons extension: its cells on a display, finding its
// process, and the attribute change that makes it read its folder again.
#include "host/ding_surface.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace tessary::host {
namespace {

// Monitors, geometry and icon size are handed in, so dingCells runs without a session bus or a
// display. An expected value lists the grid's origin, cell size, columns and rows, then the
// storage scale.
TEST(DingCellsTest, CellsOverThePrimaryMonitorsWorkArea) {
  struct Case {
    const char* name;
    DisplayLayout layout;
    std::vector<DingDesktop> geometry;
    const char* iconSize;
    std::optional<DesktopCells> cells;
  };
  const Rect single{{0, 0}, {1440, 900}};
  // A standard box takes 128 x 114 with its spacing, so the 1440 x 868 below the bar hold
  // floor(11.25) = 11 columns and floor(7.61) = 7 rows. The cells then stretch over the area,
  // rounded down: 1440 / 11 gives 130 and 868 / 7 gives 124.
  const DisplayLayout belowTopBar{{single}, 0, Rect{{0, 32}, {1440, 868}}, {}};
  // The work area spans both monitors from y 27 to 1024. Cut to the primary one it is 1920 x 997,
  // which gives 15 columns and 8 rows. The expected origin is (0, 27), not (1280, 27), because
  // dingCells measures from the primary monitor's own corner.
  const DisplayLayout twoMonitors{
      {{{0, 0}, {1280, 1024}}, {{1280, 0}, {1920, 1080}}}, 1, Rect{{0, 27}, {3200, 997}}, {}};
  // At scale 2 the margin of 64 leaves (1800 - 64) / 2 = 868 rows of scaled pixels and 1440
  // across, the same 11 x 7 grid as above; origin and cell size are multiplied back by 2, hence
  // 260 x 248.
  const DisplayLayout hiDpi{{{{0, 0}, {2880, 1800}}}, 0, Rect{{0, 64}, {2880, 1736}}, {}};
  const Case cases[] = {
      {"below the top bar", belowTopBar, {}, "standard",
       DesktopCells{{{0, 32}, {130, 124}, 11, 7}, 1}},
      {"an unknown size counts as standard", belowTopBar, {}, "huge",
       DesktopCells{{{0, 32}, {130, 124}, 11, 7}, 1}},
      {"small icons", belowTopBar, {}, "small", DesktopCells{{{0, 32}, {102, 108}, 14, 8}, 1}},
      {"no work area: the whole monitor", {{single}, 0, std::nullopt, {}}, {}, "large",
       DesktopCells{{{0, 0}, {144, 150}, 10, 6}, 1}},
      {"the primary monitor right of another, work areas spanning both", twoMonitors, {},
       "standard", DesktopCells{{{0, 27}, {128, 124}, 15, 8}, 1}},
      {"the extension's own description of the primary monitor wins", twoMonitors,
       {{{{0, 0}, {1280, 1024}}, 1, 0, 0, 0, 0, 0, 1}, {{{1280, 0}, {1920, 1080}}, 1, 32, 0, 0, 0, 1, 1}},
       "standard", DesktopCells{{{0, 32}, {128, 116}, 15, 9}, 1}},
      {"scale 2: the grid in pixels of twice the size", hiDpi,
       {{{{0, 0}, {2880, 1800}}, 2, 64, 0, 0, 0, 0, 0}}, "standard",
       DesktopCells{{{0, 64}, {260, 248}, 11, 7}, 2}},
      {"fractional scale 1.5 rounds up to 2", hiDpi,
       {{{{0, 0}, {2880, 1800}}, 1.5, 64, 0, 0, 0, 0, 0}}, "standard",
       DesktopCells{{{0, 64}, {260, 248}, 11, 7}, 2}},
      {"a description without the primary monitor is not used", belowTopBar,
       {{{{0, 0}, {1440, 900}}, 2, 32, 0, 0, 0, 1, 0}}, "standard",
       DesktopCells{{{0, 32}, {130, 124}, 11, 7}, 1}},
      {"a scale below 1 is not used", belowTopBar,
       {{{{0, 0}, {1440, 900}}, 0, 32, 0, 0, 0, 0, 0}}, "standard",
       DesktopCells{{{0, 32}, {130, 124}, 11, 7}, 1}},
      {"not one cell fits", {{{{0, 0}, {100, 900}}}, 0, std::nullopt, {}}, {}, "standard",
       std::nullopt},
      {"no monitor", {{}, 0, std::nullopt, {}}, {}, "standard", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Compares the optionals whole, so a grid where none is expected fails as well as a wrong
    // number.
    EXPECT_EQ(dingCells(c.layout, c.geometry, c.iconSize), c.cells);
  }
}

// The extension's desktopGeometry as gnome-shell 43 described two monitors under `--headless
// --wayland --no-x11 --virtual-monitor 1280x1024 --virtual-monitor 1920x1080` (the second
// one primary, the top bar on it):
//   ((true, signature 'av', [<[<{'x': 0.0, 'y': 0.0, 'width': 1920.0, 'height': 1080.0,
//     'zoom': 1.0, 'marginTop': 32.0, 'marginBottom': 0.0, 'marginLeft': 0.0,
//     'marginRight': 0.0, 'monitorIndex': 0.0, 'primaryMonitor': 0.0}>, <{'x': 1920.0,
//     'y': 0.0, 'width': 1280.0, 'height': 1024.0, 'zoom': 1.0, 'marginTop': 0.0, ...,
//     'monitorIndex': 1.0, 'primaryMonitor': 0.0}>]>]),)
const std::vector<DingDesktop> kRecordedTwoDesktops{
    {{{0, 0}, {1920, 1080}}, 1, 32, 0, 0, 0, 0, 0},
    {{{1920, 0}, {1280, 1024}}, 1, 0, 0, 0, 0, 1, 0}};

TEST(DingAreasTest, EachMonitorTheExtensionDescribesGetsItsArea) {
  const Rect primary{{0, 0}, {1920, 1080}};
  const Rect right{{1920, 0}, {1280, 1024}};
  struct Case {
    const char* name;
    DisplayLayout layout;
    std::vector<DingDesktop> geometry;
    std::vector<Rect> areas;
  };
  // Margins are given in the order top, bottom, left, right: 32, 48, 60, 10 cut 1920 x 1080 down
  // to 1850 x 1000 at (60, 32). Once one monitor matches, the list holds an area for every
  // monitor, as usableAreaOf needs; when none matches it stays empty.
  const Case cases[] = {
      {"both monitors described", {{primary, right}, 0, {}, {}}, kRecordedTwoDesktops,
       {{{0, 32}, {1920, 1048}}, right}},
      {"margins on every side",
       {{primary}, 0, {}, {}},
       {{primary, 1, 32, 48, 60, 10, 0, 0}},
       {{{60, 32}, {1850, 1000}}}},
      {"one monitor described, the other keeps the work area",
       {{primary, right}, 0, Rect{{0, 0}, {3200, 1000}}, {}},
       {kRecordedTwoDesktops[0]},
       {{{0, 32}, {1920, 1048}}, {{1920, 0}, {1280, 1000}}}},
      {"a description of another monitor is not used", {{right}, 0, {}, {}},
       {kRecordedTwoDesktops[0]}, {}},
      {"no description", {{primary, right}, 0, {}, {}}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DisplayLayout read = withDingAreas(c.layout, c.geometry);
    EXPECT_EQ(read.usableAreas, c.areas);
    // Only the areas may change: monitor order and primary index have to survive, since areas are
    // paired with monitors by index.
    EXPECT_EQ(read.monitors, c.layout.monitors);
    EXPECT_EQ(read.primary, c.layout.primary);
  }
}

// Both halves of the check are needed: the interpreter's name is matched by its beginning, the
// script by its last folder and file name, wherever the extension is installed.
TEST(DingProcessTest, OnlyGjsRunningTheExtensionsProgramIsIt) {
  const std::string program = "/usr/share/gnome-shell/extensions/ding@rastersoft.com/ding.js";
  struct Case {
    const char* name;
    const char* process;
    std::string script;
    bool ding;
  };
  const Case cases[] = {
      {"the extension's desktop", "gjs", program, true},
      {"gjs under its longer name", "gjs-console", program, true},
      {"another gjs program", "gjs", "/usr/share/gnome-shell/org.gnome.Shell.Notifications",
       false},
      {"another program of that name", "python3", program, false},
      {"a copy under another folder name", "gjs", "/tmp/ding.js", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // isDingProcess reads only the name and the script, so the two numbers have no bearing on the
    // result.
    ProcessEntry process{7, 1000, c.process, {}};
    process.script = c.script;
    EXPECT_EQ(isDingProcess(process), c.ding);
  }
}

class AttributeChangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() /
            ("tessary-attribute-change-" + std::to_string(::getpid()));
    // Clears what an earlier run with the same process id may have left; create_symlink throws
    // when the link is already there.
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "Folder");
    std::ofstream(root_ / "target") << "x";
    // The link points to a file of its own, so following it would show up as a change of "target".
    std::filesystem::create_symlink(root_ / "target", root_ / "link");
    std::ofstream(root_ / "file") << "x";
    ::chmod((root_ / "file").c_str(), 0640);
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  // After a failed lstat the test goes on with a zeroed status, the failure being recorded
  // already.
  struct stat statusOf(const std::string& name) const {
    struct stat status {};
    EXPECT_EQ(::lstat((root_ / name).c_str(), &status), 0);
    return status;
  }
  // Setting a mode to the value it has leaves only a newer status-change time behind, so that time
  // is the evidence. Both parts are compared because the nanoseconds start over each second.
  static bool changedSince(const struct stat& before, const struct stat& after) {
    return after.st_ctim.tv_sec != before.st_ctim.tv_sec ||
           after.st_ctim.tv_nsec != before.st_ctim.tv_nsec;
  }
  // Keeps a final "/" in name, so "Folder/" arrives in the form a surface lists folders in.
  std::string at(const char* name) const { return (root_ / name).string(); }

  std::filesystem::path root_;
};

TEST_F(AttributeChangeTest, TheFirstEntryThatIsNoLinkChangesAndKeepsItsMode) {
  const struct stat target = statusOf("target");
  const struct stat file = statusOf("file");
  // Status-change times count in the file system's ticks; let one pass.
  ::usleep(20000);
  // The missing path cannot be opened and the link is opened as itself and skipped, so the file is
  // the first to be changed. The call returns there and does not get to the folder, which is why
  // the folder has its own call below.
  EXPECT_TRUE(announceAttributeChange({at("missing"), at("link"), at("file"), at("Folder/")}));
  EXPECT_FALSE(changedSince(target, statusOf("target")));
  const struct stat changed = statusOf("file");
  EXPECT_TRUE(changedSince(file, changed));
  EXPECT_EQ(changed.st_mode & 07777, 0640u);

  const struct stat folder = statusOf("Folder");
  ::usleep(20000);
  EXPECT_TRUE(announceAttributeChange({at("Folder/")}));
  EXPECT_TRUE(changedSince(folder, statusOf("Folder")));
}

// False tells the surface that no entry announced the stored positions; showStored turns it into
// an error.
TEST_F(AttributeChangeTest, NothingToChangeIsReported) {
  EXPECT_FALSE(announceAttributeChange({}));
  EXPECT_FALSE(announceAttributeChange({at("missing"), at("link")}));
}

}  // namespace
}  // namespace tessary::host
