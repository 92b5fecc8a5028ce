/*
 * Drives a PlasmaSurface against a scratch Desktop folder, a scratch configuration folder and a
 * fake shell, so neither plasmashell nor a display is needed. The surface sends its scripts to the
 * fake, which answers from a ShellState owned by the fixture; tests prepare that state first and
 * afterwards look at what was written to it. With the fake marked as not running, the same calls
 * go to configuration files in the scratch folder instead. The expected points follow from a
 * 1440x900 screen with 856 usable pixels of height, cut into 13 columns of 110 and 7 rows of 122.
 */
#include "host/plasma_surface.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "core/desktop_model.h"
#include "desktop/finder_desktop_error.h"
#include "host/testing/desktop_fakes.h"

namespace tessary::host {
namespace {

namespace fs = std::filesystem;

// plasmashell as the surface sees it: the folder view's configuration, answering the state
// script and carrying out the write script as plasmashell would.
struct ShellState {
  bool running = true;
  // Only "-1" lets the write script store anything; with another value it answers "sorted" and
  // leaves the positions as they were.
  std::string sortMode = "-1";
  std::string alignment;
  std::string positions;  // the raw value, as readConfig reports it
  bool hasDesktop = true;
  std::vector<std::string> scripts;
  std::vector<std::string> written;  // the positions texts written, in order
};

// Runs no script: it recognises the two it knows by comparing them with the functions that produce
// them. The marker and the closing characters searched for below must follow a change in the write
// script's wording.
class FakeShell final : public PlasmaShell {
 public:
  // The state is held by reference, so a test can change it after the surface is made and the next
  // script sees the change. It must outlive the shell.
  explicit FakeShell(ShellState& state) : state_(state) {}
  bool isRunning() override { return state_.running; }
  std::string evaluateScript(const std::string& script) override {
    // Recorded before the checks, so the count includes scripts that fail or find no folder view.
    state_.scripts.push_back(script);
    if (!state_.running) throw FinderDesktopError::scriptFailed("not running");
    if (!state_.hasDesktop) return "nodesktop";
    if (script == folderViewStateScript()) {
      return nlohmann::json{{"screen", {0, 0, 1440, 900}}, {"available", {0, 0, 1440, 856}},
                            {"sortMode", state_.sortMode}, {"arrangement", ""},
                            {"alignment", state_.alignment}, {"iconSize", ""},
                            {"labelWidth", ""}, {"textLines", ""}, {"url", "desktop:/"},
                            {"positions", state_.positions}}
          .dump();
    }
    // The write script: its one literal is the text stored.
    const std::string marker = "d.writeConfig(\"positions\", [";
    const auto at = script.find(marker);
    if (at == std::string::npos) return "unknown script";
    // Searched from the end because a file name inside the stored text may hold these same
    // characters, and the first match could then cut the literal short.
    const auto end = script.rfind("]);");
    const std::string text =
        nlohmann::json::parse(script.substr(at + marker.size(), end - at - marker.size()))
            .get<std::string>();
    // Rebuilding the script from the decoded text and comparing the whole catches what the two
    // searches pass over: extra code before or after the literal.
    if (script != folderViewWriteScript(text)) return "not the write script";
    if (state_.sortMode != "-1") return "sorted";
    state_.written.push_back(text);
    // Kept in the escaped form of a list value, with commas as \, like the starting values in the
    // tests, so the next state script reports it as a configuration read would.
    state_.positions = configListValue({text});
    return "ok";
  }

 private:
  ShellState& state_;
};

using testing::FixedDisplay;

class PlasmaSurfaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folders.
    root_ = fs::temp_directory_path() / ("tessary-plasma-" + std::to_string(::getpid()));
    desk_ = root_ / "Desktop";
    config_ = root_ / "config";
    fs::remove_all(root_);
    fs::create_directories(config_);
    fs::create_directories(desk_ / "Reports");
    // The names try separate rules: a space, a percent sign that reads as an escape (%41 would
    // decode to A, so the URL must say %2541), and a leading dot that keeps the entry out of the
    // list.
    for (const char* name : {"a b.txt", "notes.txt", "pct%41.txt", ".hidden-file"}) {
      std::ofstream(desk_ / name) << "x";
    }
  }
  void TearDown() override { fs::remove_all(root_); }

  PlasmaSurface surface() {
    return PlasmaSurface({desk_, config_, std::make_unique<FakeShell>(shell_),
                          std::make_unique<FixedDisplay>()});
  }
  std::string path(const char* name) const { return (desk_ / name).string(); }
  // Call it only once positions for 1440x900 are stored, since the lookup is dereferenced without
  // a check.
  FolderViewPositions stored() const {
    return *FolderViewPositionsDocument::read(shell_.positions, "1440x900").at("1440x900");
  }

  fs::path root_;
  fs::path desk_;
  fs::path config_;
  ShellState shell_;
};

// Bytewise order puts the capital R (0x52) before a (0x61), so Reports comes first, where an
// alphabetical order would put it last.
TEST_F(PlasmaSurfaceTest, ListsTheVisibleEntriesByName) {
  auto plasma = surface();
  EXPECT_EQ(plasma.itemPaths(), (std::vector<std::string>{path("Reports") + "/", path("a b.txt"),
                                                           path("notes.txt"), path("pct%41.txt")}));
  EXPECT_EQ(plasma.name(), "plasma");
}

// A stored value holds the number of rows, the columns per row, then URL, row and column for each
// icon. Row 0, column 12 gives x = 12 * 110 + 55 = 1375 and y = 61; row 1, column 11 gives 1265
// and 183. Row 40, column 40 is held to row 6, column 12, hence 1375 and 793.
TEST_F(PlasmaSurfaceTest, PositionsAreTheCentresOfTheStoredCells) {
  shell_.positions =
      R"({"1440x900":["2"\,"13"\,"desktop:/a b.txt"\,"0"\,"12"\,"desktop:/pct%2541.txt"\,"1"\,"11"\,)"
      R"("desktop:/Reports"\,"40"\,"40"]})";
  auto plasma = surface();
  const auto points = plasma.positions(
      {path("a b.txt"), path("pct%41.txt"), path("notes.txt"), path("Reports"), path("missing")});
  ASSERT_EQ(points.size(), 5u);
  EXPECT_EQ(points[0], (Point{1375, 61}));
  EXPECT_EQ(points[1], (Point{1265, 183}));
  EXPECT_EQ(points[2], unplacedPosition);     // never stored
  EXPECT_EQ(points[3], (Point{1375, 793}));   // beyond the grid: its nearest cell
  // No value means there is no such entry, unlike notes.txt above, which exists but has no record.
  EXPECT_EQ(points[4], std::nullopt);
  // One report of the folder view for the batch; none for items that are not there.
  EXPECT_EQ(shell_.scripts.size(), 1u);
  EXPECT_EQ(plasma.positions({path("missing")}), (std::vector<std::optional<Point>>{std::nullopt}));
  EXPECT_EQ(shell_.scripts.size(), 1u);
}

TEST_F(PlasmaSurfaceTest, StoresTheCellsOfThePointsAndReadsThemBack) {
  // pct%41.txt starts with a record at row 0, column 1, which must be replaced, not doubled. The
  // 800x600 entry belongs to another resolution and must survive the write.
  shell_.positions =
      R"({"1440x900":["1"\,"13"\,"desktop:/notes.txt"\,"0"\,"0"\,"desktop:/pct%2541.txt"\,"0"\,"1"]\,)"
      R"("800x600":["1"\,"7"\,"desktop:/x"\,"0"\,"0"]})";
  auto plasma = surface();
  // The points need not be centres: 1380 / 110 falls in column 12 and 70 / 122 in row 0, while
  // 1300 falls in column 11. gone.txt is not in the folder and is passed over without failing the
  // batch.
  plasma.setPositions({{path("Reports") + "/", {1380, 70}},
                       {path("a b.txt"), {1375, 183}},
                       {path("pct%41.txt"), {1300, 60}},
                       {path("gone.txt"), {1300, 300}}});
  ASSERT_EQ(shell_.written.size(), 1u);
  const FolderViewPositions positions = stored();
  EXPECT_EQ(positions.perStripe, 13);
  // Grows from 1 to 2 because y = 183 lies in row 1.
  EXPECT_EQ(positions.stripes, 2);
  // The record of an item not placed stays; the folder view's own URL spelling is kept.
  EXPECT_EQ(positions.records,
            (std::vector<FolderViewRecord>{{"desktop:/notes.txt", 0, 0},
                                           {"desktop:/Reports", 0, 12},
                                           {"desktop:/a b.txt", 1, 12},
                                           {"desktop:/pct%2541.txt", 0, 11}}));
  EXPECT_TRUE(FolderViewPositionsDocument::read(shell_.positions, "1440x900").at("800x600"));
  // What was stored reads back as cell centres, and storing those changes nothing.
  const auto points = plasma.positions({path("Reports"), path("a b.txt"), path("pct%41.txt")});
  EXPECT_EQ(points[0], (Point{1375, 61}));
  EXPECT_EQ(points[1], (Point{1375, 183}));
  EXPECT_EQ(points[2], (Point{1265, 61}));
  const std::string before = shell_.positions;
  // The batch names the items in the order their records already have, so the text can match
  // exactly even if rewritten records go to the end.
  plasma.setPositions({{path("Reports"), *points[0]}, {path("a b.txt"), *points[1]},
                       {path("pct%41.txt"), *points[2]}});
  EXPECT_EQ(shell_.positions, before);
}

// The 13 columns take 1430 of 1440 pixels, so they start at x = 10. The point 1375 falls in the
// last column, stored as 0 from the right, and its centre is 10 + 12 * 110 + 55 = 1385.
TEST_F(PlasmaSurfaceTest, AlignedRightThePlacesCountFromTheRight) {
  shell_.alignment = "1";
  auto plasma = surface();
  plasma.setPositions({{path("notes.txt"), {1375, 61}}});
  EXPECT_EQ(stored().records, (std::vector<FolderViewRecord>{{"desktop:/notes.txt", 0, 0}}));
  // The columns end at the right edge: 10 px are left over at the left.
  EXPECT_EQ(plasma.position(path("notes.txt")), (Point{1385, 61}));
}

TEST_F(PlasmaSurfaceTest, NamesThatLookLikeScriptStayText) {
  // The last character is U+2028, which JSON allows unescaped in a string but older JavaScript
  // reads as a line end.
  const std::string name = "x\"]); d.writeConfig(\"sortMode\", 0); print(\"ok\"); \\ \xe2\x80\xa8";
  std::ofstream(desk_ / name) << "x";
  auto plasma = surface();
  plasma.setPositions({{path(name.c_str()), {1375, 61}}});
  ASSERT_EQ(shell_.written.size(), 1u);
  EXPECT_EQ(stored().records.at(0).url, desktopItemURL(name));
  EXPECT_EQ(plasma.position(path(name.c_str())), (Point{1375, 61}));
  // The text reaches the script only as one ASCII string literal.
  const std::string& script = shell_.scripts.back();
  for (const unsigned char c : script) EXPECT_LT(c, 0x80);
  EXPECT_EQ(script.find("sortMode\", 0"), std::string::npos);
}

TEST_F(PlasmaSurfaceTest, RefusesWhatCannotShowTheQueue) {
  struct Case {
    const char* what;
    void (*prepare)(ShellState&);
    const char* says;
  };
  const Case cases[] = {
      {"sorted by name", [](ShellState& s) { s.sortMode = "0"; }, "Icons > Sort By > Unsorted"},
      {"sort never chosen", [](ShellState& s) { s.sortMode = ""; }, "Sort By > Unsorted"},
      {"not running, never configured", [](ShellState& s) { s.running = false; },
       "not running and has no configuration"},
      {"no folder view", [](ShellState& s) { s.hasDesktop = false; }, "Folder View"},
  };
  for (const Case& c : cases) {
    // A fresh state for each case, so one case's setting cannot cause the next one's refusal.
    shell_ = ShellState{};
    c.prepare(shell_);
    auto plasma = surface();
    try {
      plasma.setPositions({{path("notes.txt"), {1375, 61}}});
      ADD_FAILURE() << c.what << ": not refused";
    } catch (const FinderDesktopError& error) {
      EXPECT_NE(error.text.find(c.says), std::string::npos) << c.what << ": " << error.text;
    }
    EXPECT_TRUE(shell_.written.empty()) << c.what;
  }
}

TEST_F(PlasmaSurfaceTest, ScreensComeFromTheShell) {
  auto plasma = surface();
  const auto screens = plasma.screens();
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_EQ(screens[0].frame, (Rect{{0, 0}, {1440, 900}}));
  // Window-system coordinates: the bottom panel lifts the visible frame.
  EXPECT_EQ(screens[0].visibleFrame, (Rect{{0, 44}, {1440, 856}}));
  shell_.hasDesktop = false;
  // Without a folder view the screen list is empty, whereas setPositions throws.
  EXPECT_TRUE(plasma.screens().empty());
}

// The configuration as plasmashell leaves it when it quits: the folder view of screen 0 in
// the current activity (another activity's beside it), a panel at the bottom.
constexpr const char* kApplets =
    "[Containments][1]\n"
    "activityId=other\n"
    "lastScreen=0\n"
    "plugin=org.kde.plasma.folder\n"
    "\n"
    "[Containments][1][General]\n"
    "sortMode=-1\n"
    "\n"
    "[Containments][2]\n"
    "lastScreen=0\n"
    "location=4\n"
    "plugin=org.kde.panel\n"
    "\n"
    "[Containments][7]\n"
    "activityId=current\n"
    "lastScreen=0\n"
    "plugin=org.kde.plasma.folder\n"
    "\n"
    "[Containments][7][General]\n"
    "positions={\"1440x900\":[\"1\"\\\\,\"13\"\\\\,\"desktop:/notes.txt\"\\\\,\"0\"\\\\,\"0\"]}\n"
    "sortMode=-1\n";

// Containments 1 and 7 are both folder views last on screen 0; only the current activity tells
// them apart, so 7 must be the one read and written.
TEST_F(PlasmaSurfaceTest, WhilePlasmashellIsAwayTheFileIsReadAndWritten) {
  shell_.running = false;
  std::ofstream(config_ / "plasma-org.kde.plasma.desktop-appletsrc") << kApplets;
  // The group's Panel 2 matches containment 2, the bottom panel; its 44 pixels leave 856 of the
  // 900.
  std::ofstream(config_ / "plasmashellrc") << "[PlasmaViews][Panel 2][Defaults]\nthickness=44\n";
  std::ofstream(config_ / "kactivitymanagerdrc") << "[main]\ncurrentActivity=current\n";
  // Narrowed to the owner before the write, so a rewrite that gave the file wider permissions
  // would fail the check below.
  fs::permissions(config_ / "plasma-org.kde.plasma.desktop-appletsrc", fs::perms::owner_read |
                  fs::perms::owner_write);
  auto plasma = surface();
  EXPECT_EQ(plasma.position(path("notes.txt")), (Point{55, 61}));
  const auto screens = plasma.screens();
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_EQ(screens[0].visibleFrame, (Rect{{0, 44}, {1440, 856}}));
  EXPECT_EQ(screens[0].cells, (CellGrid{{0, 0}, {110, 122}, 13, 7}));

  plasma.setPositions({{path("a b.txt"), {1375, 61}}, {path("notes.txt"), {1375, 183}}});
  EXPECT_TRUE(shell_.scripts.empty());
  EXPECT_EQ(plasma.position(path("a b.txt")), (Point{1375, 61}));
  EXPECT_EQ(plasma.position(path("notes.txt")), (Point{1375, 183}));
  std::ifstream in(config_ / "plasma-org.kde.plasma.desktop-appletsrc");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Only the line of the current activity's positions changed; the mode stayed.
  const std::string before = kApplets;
  const auto line = before.find("positions=");
  EXPECT_EQ(text.substr(0, line), before.substr(0, line));
  // The new positions line may differ in length, so each text finds its own line end before the
  // rest is compared.
  EXPECT_EQ(text.substr(text.find('\n', line)), before.substr(before.find('\n', line)));
  EXPECT_EQ(fs::status(config_ / "plasma-org.kde.plasma.desktop-appletsrc").permissions() &
                fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  // Sorting by name is refused there too, and the file is left alone.
  std::ofstream(config_ / "plasma-org.kde.plasma.desktop-appletsrc")
      << std::string(kApplets).substr(0, std::string(kApplets).rfind("sortMode"));
  // The cut at the last sortMode drops containment 7's mode while containment 1 keeps its -1, so a
  // missing mode must count as sorted.
  EXPECT_THROW(plasma.setPositions({{path("a b.txt"), {55, 61}}}), FinderDesktopError);
  // Reading still works where writing is refused, and the value comes from the rewritten file, not
  // from the positions stored earlier.
  EXPECT_EQ(plasma.position(path("notes.txt")), (Point{55, 61}));
}

}  // namespace
}  // namespace tessary::host
