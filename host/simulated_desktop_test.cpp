// Tests of the simulated desktop on temporary folders: its items, its state database (the
// import of an earlier version's state file, whatever stands in its way moved aside) and the
// whole road from the Finder client through the host.
#include "host/simulated_desktop.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <system_error>
#include <thread>

#include "app/testing/memory_log.h"
#include "base/testing/temporary_directory.h"
#include "core/desktop_model.h"
#include "desktop/finder_desktop_client.h"
#include "desktop/testing/unusable_state_paths.h"
#include "host/desktop_host.h"

namespace tessary::host {
namespace {

namespace fs = std::filesystem;

void writeText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct SimulatedFixture : ::testing::Test {
  SimulatedFixture() {
    fs::create_directories(desktop);
    fs::create_directories(media / "USB Stick");
    writeText(desktop / "b.txt", "b");
    writeText(desktop / "a report.pdf", "a");
    fs::create_directory(desktop / "Projects");
    writeText(desktop / ".DS_Store", "");
    writeText(desktop / "secret.txt", "");
    writeText(desktop / ".hidden", "secret.txt\n");
    fs::create_directory_symlink(desktop / "Projects", desktop / "Link to Projects");
    writeText(media / "not-a-disk.img", "");
  }

  std::shared_ptr<SimulatedDesktop> makeDesktop(std::shared_ptr<LogSink> log = nullptr) {
    return std::make_shared<SimulatedDesktop>(desktop, std::vector<fs::path>{media, root / "absent"},
                                              state, std::move(log));
  }
  // The state file of an earlier version, imported by a new database.
  fs::path stateFile() const { return fs::path(state).replace_extension(".json"); }
  void removeDatabase() const {
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(state.string() + suffix);
  }
  // Runs sql on the database as another program would.
  void change(const std::string& sql) const {
    sqlite3* database = nullptr;
    ASSERT_EQ(sqlite3_open(state.c_str(), &database), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(database, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(database);
    sqlite3_close(database);
  }
  std::string item(const std::string& name) const { return (desktop / name).string(); }

  tessary::testing::TemporaryDirectory temporary;
  fs::path root = temporary.path();
  fs::path desktop = root / "home/me/Desktop";
  fs::path media = root / "media/me";
  fs::path state = SimulatedDesktop::defaultStateFile(root / "state");
  std::shared_ptr<SimulatedDesktop> desktopSurface = makeDesktop();
};

TEST_F(SimulatedFixture, ListsVisibleEntriesThenDisks) {
  SimulatedDesktop& surface = *desktopSurface;
  EXPECT_EQ(surface.itemPaths(),
            (std::vector<std::string>{item("Link to Projects"), item("Projects") + "/",
                                      item("a report.pdf"), item("b.txt"),
                                      (media / "USB Stick").string() + "/"}));
  fs::remove_all(desktop);
  EXPECT_THROW(surface.itemPaths(), std::system_error);
}

// The listing orders names by their bytes however long a prefix they share, and the script's
// one-text listing says the same as the list of paths.
TEST_F(SimulatedFixture, ListsNamesInByteOrderAsTheScriptTextDoes) {
  fs::remove_all(desktop);
  fs::create_directories(desktop);
  const std::vector<std::string> names = {
      "a long common prefix 2",  "a long common prefix 10", "a long common prefix 1",
      "a long common prefix",    "a long common prefiX",    "a long common prefix 1 more",
      "0123456789abcdef",        "0123456789abcdef0",       "0123456789abcde",
      "ab",                      "a",                       "a\x01",
      "\xC3\xA9t\xC3\xA9",       "\xC3\xA9",                "Z",
      "a\x7f"};
  for (const std::string& name : names) writeText(desktop / name, "");
  fs::create_directory(desktop / "a long common prefix 1 folder");
  std::vector<std::string> expected;
  for (const std::string& name : names) expected.push_back(item(name));
  expected.push_back(item("a long common prefix 1 folder") + "/");
  std::sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
    return itemKey(a) < itemKey(b);
  });
  expected.push_back((media / "USB Stick").string() + "/");

  SimulatedDesktop& surface = *desktopSurface;
  EXPECT_EQ(surface.itemPaths(), expected);
  EXPECT_EQ(surface.existingItemPaths(), expected);
  EXPECT_EQ(surface.existingItemPathsText('\n'), joinedPaths(expected, '\n'));
  fs::remove_all(desktop);
  EXPECT_THROW(surface.existingItemPathsText('\n'), std::system_error);
}

TEST_F(SimulatedFixture, StoresPositionsOfItemsOnly) {
  SimulatedDesktop& surface = *desktopSurface;
  EXPECT_EQ(surface.position(item("b.txt")), unplacedPosition);
  EXPECT_EQ(surface.position(item("Projects")), unplacedPosition);
  EXPECT_EQ(surface.position(item("secret.txt")), std::nullopt);
  EXPECT_EQ(surface.position((root / "elsewhere").string()), std::nullopt);

  surface.setPositions({{item("b.txt"), {1290, 60}},
                        {item("Projects"), {1290, 172.5}},
                        {item("secret.txt"), {1, 1}},
                        {(media / "USB Stick").string(), {1160, 60}}});
  const std::shared_ptr<SimulatedDesktop> reread = makeDesktop();
  EXPECT_EQ(reread->positions({item("b.txt"), item("Projects/"), item("secret.txt"),
                              (media / "USB Stick").string(), item("a report.pdf")}),
            (std::vector<std::optional<Point>>{Point{1290, 60}, Point{1290, 172.5}, std::nullopt,
                                               Point{1160, 60}, unplacedPosition}));
  // The database is the user's alone.
  EXPECT_EQ(fs::status(state).permissions() & (fs::perms::group_all | fs::perms::others_all),
            fs::perms::none);
}

// A placement keeps the stored points of the items still there, drops those of items that are
// gone, and merges in the new ones; of two placements of one item, the last counts.
TEST_F(SimulatedFixture, APlacementKeepsTheStoredPointsOfTheItemsStillThere) {
  SimulatedDesktop& surface = *desktopSurface;
  surface.setPositions({{item("b.txt"), {1, 1}}, {item("Projects/"), {2, 2}},
                        {item("a report.pdf"), {3, 3}}});
  fs::remove(desktop / "b.txt");
  writeText(desktop / "0 first.txt", "");
  writeText(desktop / "z last.txt", "");
  surface.setPositions({{item("z last.txt"), {4, 4}},
                        {item("Projects"), {5, 5}},
                        {item("0 first.txt"), {6, 6}},
                        {item("z last.txt"), {7, 7}},
                        {(media / "USB Stick/").string(), {8, 8}}});
  const std::map<std::string, Point> expected = {{item("0 first.txt"), {6, 6}},
                                                 {item("Projects"), {5, 5}},
                                                 {item("a report.pdf"), {3, 3}},
                                                 {item("z last.txt"), {7, 7}},
                                                 {(media / "USB Stick").string(), {8, 8}}};
  EXPECT_EQ(surface.storedState().positions, expected);
  EXPECT_EQ(makeDesktop()->storedState().positions, expected);
  EXPECT_EQ(makeDesktop()->positions({item("b.txt"), item("Link to Projects")}),
            (std::vector<std::optional<Point>>{std::nullopt, unplacedPosition}));
}

TEST_F(SimulatedFixture, KeepsTheDisplayInTheStateDatabase) {
  SimulatedDesktop& surface = *desktopSurface;
  EXPECT_EQ(surface.screens(), std::vector<Screen>{SimulatedDesktop::defaultScreen()});
  EXPECT_EQ(SimulatedDesktop::defaultScreen(),
            (Screen{{{0, 0}, {1440, 900}}, {{0, 70}, {1440, 805}}}));
  surface.setPositions({{item("b.txt"), {10, 20}}});
  change("UPDATE screens SET frame_width = 1920, visible_width = 1920 WHERE number = 0");
  EXPECT_EQ(surface.screens(),
            (std::vector<Screen>{{{{0, 0}, {1920, 900}}, {{0, 70}, {1920, 805}}}}));
  EXPECT_EQ(surface.position(item("b.txt")), (Point{10, 20}));

  const DesktopView view = viewOf(surface);
  EXPECT_EQ(view.screens, surface.screens());
  ASSERT_EQ(view.items.size(), 5u);
  EXPECT_EQ(view.items[3], (DesktopItemView{item("b.txt"), {10, 20}}));
  EXPECT_EQ(view.items[0].position, unplacedPosition);
}

TEST_F(SimulatedFixture, MovesACorruptStateFileAsideAndStartsEmpty) {
  fs::create_directories(state.parent_path());
  for (const std::string& corrupt :
       {std::string("{not json"), std::string("[]"), std::string(R"({"screens": [], "positions": 3})"),
        std::string(R"({"screens": [{"frame": {"x": 0}}], "positions": []})"),
        std::string(R"({"screens": [], "positions": [{"path": "/a", "x": "1", "y": 2}]})"),
        std::string(R"({"screens": [], "positions": [{"path": "/a", "x": 1e999, "y": 2}]})"),
        std::string(R"({"screens": [], "positions": [{"pathHex": "2f6", "x": 1, "y": 2}]})")}) {
    removeDatabase();
    writeText(stateFile(), corrupt);
    EXPECT_EQ(makeDesktop()->position(item("b.txt")), unplacedPosition) << corrupt;
    EXPECT_FALSE(fs::exists(stateFile())) << corrupt;
  }
  int asides = 0;
  for (const auto& entry : fs::directory_iterator(state.parent_path())) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("simulated-desktop.db")) continue;
    EXPECT_TRUE(name.starts_with("simulated-desktop.json.corrupt-")) << name;
    ++asides;
  }
  EXPECT_EQ(asides, 7);  // none overwritten by a later one
  EXPECT_EQ(makeDesktop()->screens(), std::vector<Screen>{SimulatedDesktop::defaultScreen()});
}

// The state file of an earlier version is imported once, into a new database: its displays
// and points exactly, a path in hexadecimal as its bytes, a key given twice as its last point,
// whatever the spacing; the file is kept under a name that says so, its bytes as they were.
TEST_F(SimulatedFixture, ImportsTheStateFileOfAnEarlierVersionOnce) {
  writeText(item("caf\xe9.txt"), "");
  const Screen second{{{1440, -100}, {1920.5, 1080}}, {{1440, -100}, {1920.5, 1050}}};
  const std::string text = R"({
    "screens": [
      {"frame": {"x": 0, "y": 0, "width": 1440, "height": 900},
       "visibleFrame": {"x": 0, "y": 70, "width": 1440, "height": 805}},
      {"frame": {"x": 1440, "y": -100, "width": 1920.5, "height": 1080},
       "visibleFrame": {"height": 1050, "width": 1920.5, "x": 1440, "y": -100}}],
    "positions": [
      {"path": ")" + item("b.txt") + R"(", "x": 1, "y": 2},
      {"path": ")" + item("Projects") + R"(/", "x": 1290.5, "y": -172},
      {"pathHex": ")" + [&] {
        std::string hex;
        for (const unsigned char c : item("caf\xe9.txt")) {
          static constexpr char kDigits[] = "0123456789abcdef";
          hex += kDigits[c >> 4];
          hex += kDigits[c & 0xF];
        }
        return hex;
      }() + R"(", "x": 5, "y": 6},
      {"path": ")" + item("b.txt") + R"(", "x": 3, "y": 4}]})";
  fs::create_directories(state.parent_path());
  writeText(stateFile(), text);
  const std::shared_ptr<SimulatedDesktop> surface = makeDesktop();
  EXPECT_EQ(surface->screens(), (std::vector<Screen>{SimulatedDesktop::defaultScreen(), second}));
  EXPECT_EQ(surface->positions({item("b.txt"), item("Projects/"), item("caf\xe9.txt")}),
            (std::vector<std::optional<Point>>{Point{3, 4}, Point{1290.5, -172}, Point{5, 6}}));
  EXPECT_FALSE(fs::exists(stateFile()));
  EXPECT_EQ(readText(stateFile().string() + ".imported"), text);

  // A state file that turns up later is not imported again.
  writeText(stateFile(), R"({"screens": [], "positions": []})");
  EXPECT_EQ(makeDesktop()->screens().size(), 2u);
}

TEST_F(SimulatedFixture, KeepsPathsThatAreNotUTF8) {
  const std::string latin1 = item("caf\xe9.txt");
  writeText(latin1, "");
  SimulatedDesktop& surface = *desktopSurface;
  surface.setPositions({{latin1, {5, 6}}, {item("b.txt"), {7, 8}}});
  EXPECT_EQ(makeDesktop()->positions({latin1, item("b.txt")}),
            (std::vector<std::optional<Point>>{Point{5, 6}, Point{7, 8}}));
}

// Whatever stands where the state database, its folder or an earlier version's state file
// should be is moved aside with a log entry, and the desktop works on with the default display
// at once: no arrangement fails with a grid that could not be made.
TEST_F(SimulatedFixture, WhatCannotBeUsedIsMovedAsideAndTheDesktopWorksOn) {
  std::vector<testing::UnusableStatePath> cases = testing::unusableStatePaths(state, stateFile());
  cases.push_back({"a state file that is too large",
                   [&] {
                     writeText(stateFile(), "{}");
                     fs::resize_file(stateFile(), (std::uintmax_t{64} << 20) + 1);
                   },
                   "simulated-desktop.json.unreadable-"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(state.parent_path());
    fs::create_directories(state.parent_path());
    c.make();
    const auto log = std::make_shared<MemoryLog>();
    const std::shared_ptr<SimulatedDesktop> surface = makeDesktop(log);
    EXPECT_EQ(surface->screens(), std::vector<Screen>{SimulatedDesktop::defaultScreen()});
    auto host = std::make_shared<DesktopHost>(surface);
    FinderDesktopClient client({112}, std::make_shared<AppleScriptRunner>(host));
    client.applyPlacements({{URL::fileURL(item("b.txt")), {1, 2}}});
    EXPECT_EQ(makeDesktop()->position(item("b.txt")), (Point{1, 2}));
    testing::expectMovedAside(state, c.aside, *log);
  }
}

// A state database that cannot be made at all fails the operation with the real cause, the
// displays' reading too, instead of giving no display.
TEST_F(SimulatedFixture, AStateDatabaseThatCannotBeMadeFailsWithTheCause) {
  fs::remove_all(root / "state");
  writeText(root / "state", "a file where a folder of folders should be");
  try {
    desktopSurface->screens();
    FAIL() << "no failure";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code(), std::errc::not_a_directory) << error.what();
  }
  auto host = std::make_shared<DesktopHost>(desktopSurface);
  FinderDesktopClient client({112}, std::make_shared<AppleScriptRunner>(host));
  try {
    client.applyPlacements({{URL::fileURL(item("b.txt")), {1, 2}}});
    FAIL() << "no failure";
  } catch (const FinderDesktopError& error) {
    EXPECT_EQ(error.kind, FinderDesktopError::Kind::scriptFailed);
    EXPECT_NE(error.text.find("tessary"), std::string::npos) << error.text;
  }
}

TEST_F(SimulatedFixture, ArrangesThroughTheClientAndTheHost) {
  auto host = std::make_shared<DesktopHost>(desktopSurface);
  FinderDesktopClient client({112}, std::make_shared<AppleScriptRunner>(host));
  const std::vector<URL> urls = client.desktopItemURLs();
  ASSERT_EQ(urls.size(), 5u);
  EXPECT_EQ(urls[1], URL::fileURL(item("Projects/")));
  EXPECT_EQ(urls[4], URL::fileURL((media / "USB Stick").string() + "/"));
  std::vector<DesktopPlacement> placements;
  for (std::size_t i = 0; i < urls.size(); ++i) {
    placements.push_back({urls[i], {1290, 60 + 112.0 * static_cast<double>(i)}});
  }
  placements.push_back({URL::fileURL(item("deleted meanwhile.txt")), {1, 1}});
  client.applyPlacements(placements);
  const PositionMap positions = client.currentPositions(urls);
  ASSERT_EQ(positions.size(), 5u);
  for (std::size_t i = 0; i < urls.size(); ++i) {
    EXPECT_EQ(positions.at(urls[i]), placements[i].position) << urls[i].absoluteString();
  }
}

// The simulated desktop answers the scripts' operations from one listing; what it answers must
// be what the surface's operations give with existence asked of the file system around them.
TEST_F(SimulatedFixture, AnswersWhatExistsFromItsOwnListingAsTheFileSystemWould) {
  writeText(media / "USB Stick/inside.txt", "");
  fs::create_symlink(desktop / "b.txt", desktop / "link to b");
  fs::create_symlink(desktop / "gone.txt", desktop / "dangling");
  fs::create_directory_symlink(desktop / "gone", desktop / "dangling folder");
  fs::create_directory_symlink(media / "USB Stick", media / "link to stick");
  SimulatedDesktop& surface = *desktopSurface;
  // Every item gets a point first, the dangling links too: they are items all the same.
  std::vector<std::pair<std::string, Point>> everything;
  for (const std::string& path : surface.itemPaths()) everything.push_back({path, {7, 8}});
  surface.setPositions(everything);
  surface.setPositions({{item("b.txt"), {1290, 60}}});

  // The dangling links are there as links, so they count as well.
  const std::vector<std::string> listed = {item("Link to Projects"), item("Projects") + "/",
                                           item("a report.pdf"),     item("b.txt"),
                                           item("dangling"),         item("dangling folder"),
                                           item("link to b"),        (media / "USB Stick").string() + "/"};
  EXPECT_EQ(surface.existingItemPaths(), listed);
  EXPECT_EQ(surface.existingItemPaths(), itemPathsThatExist(surface, pathsExist));

  const struct {
    std::string path;
    std::optional<Point> point;
  } cases[] = {
      {item("b.txt"), Point{1290, 60}},
      {item("a report.pdf"), Point{7, 8}},
      {item("Projects"), Point{7, 8}},
      {item("Projects/"), Point{7, 8}},
      {item("Link to Projects/"), Point{7, 8}},
      {item("link to b"), Point{7, 8}},
      {(media / "USB Stick").string(), Point{7, 8}},
      {item("dangling"), Point{7, 8}},  // an item whose target is gone
      {item("dangling folder"), Point{7, 8}},
      {item("never there.txt"), std::nullopt},  // nothing at the path
      {item("secret.txt"), std::nullopt},       // exists, hidden
      {item(".hidden"), std::nullopt},
      {(media / "link to stick").string(), std::nullopt},  // a link is no disk
      {(media / "not-a-disk.img").string(), std::nullopt},
      {(media / "USB Stick/inside.txt").string(), std::nullopt},
      {desktop.string(), std::nullopt},         // exists, but is no item
      {desktop.string() + "//b.txt", std::nullopt},
      {root.string(), std::nullopt},
      {"relative/b.txt", std::nullopt},
  };
  std::vector<std::string> paths;
  std::vector<std::optional<Point>> expected;
  for (const auto& c : cases) {
    paths.push_back(c.path);
    expected.push_back(c.point);
  }
  const std::vector<std::optional<Point>> points = surface.existingPositions(paths);
  ASSERT_EQ(points.size(), paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(points[i], expected[i]) << paths[i];
  EXPECT_EQ(points, positionsOfExisting(surface, paths, pathsExist));

  // Placing every case moves the items that exist, the dangling links too.
  std::vector<std::pair<std::string, Point>> placements;
  for (const std::string& path : paths) placements.push_back({path, {100, 200}});
  surface.setExistingPositions(placements);
  const std::vector<std::string> all = surface.itemPaths();
  const std::vector<std::optional<Point>> placed = surface.positions(all);
  // The same again from the same start, existence asked of the file system.
  const std::shared_ptr<SimulatedDesktop> other = makeDesktop();
  other->setPositions(everything);
  other->setPositions({{item("b.txt"), {1290, 60}}});
  placeExisting(*other, placements, pathsExist);
  EXPECT_EQ(placed, other->positions(all));
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(placed[i], (Point{100, 200})) << all[i];
  }
}

timespec coarseNow() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return now;
}

// Waits until the clock the file system stamps changes with has passed the folder's stamps,
// so that a listing taken now may be reused while the folder stays as it is.
void waitUntilSettled(const fs::path& folder) {
  struct stat status {};
  ASSERT_EQ(::stat(folder.c_str(), &status), 0);
  const auto after = [](const timespec& a, const timespec& b) {
    return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec > b.tv_nsec);
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    const timespec now = coarseNow();
    if (after(now, status.st_mtim) && after(now, status.st_ctim)) return;
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the clock does not advance";
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// A desktop kept across operations sees every change of the Desktop folder at the next
// operation: whether the folder had been quiet before the first listing (its entries then
// kept for reuse) or had changed in the same clock tick as that listing.
TEST_F(SimulatedFixture, ADesktopKeptAcrossOperationsSeesEveryChangeAtOnce) {
  const fs::path elsewhere = root / "elsewhere";
  const fs::path other = root / "home/me/Other";
  const struct {
    const char* change;
    std::function<void(const fs::path&)> apply;
  } cases[] = {
      {"an entry added", [](const fs::path& d) { writeText(d / "new.txt", ""); }},
      {"an entry removed", [](const fs::path& d) { fs::remove(d / "b.txt"); }},
      {"an entry renamed", [](const fs::path& d) { fs::rename(d / "b.txt", d / "c.txt"); }},
      {"a file replaced by a folder",
       [](const fs::path& d) {
         fs::remove(d / "b.txt");
         fs::create_directory(d / "b.txt");
       }},
      {"a folder replaced by a file",
       [](const fs::path& d) {
         fs::remove(d / "Projects/inside.txt");
         fs::remove(d / "Projects");
         writeText(d / "Projects", "");
       }},
      {".hidden rewritten in place", [](const fs::path& d) { writeText(d / ".hidden", "b.txt\n"); }},
      {".hidden removed", [](const fs::path& d) { fs::remove(d / ".hidden"); }},
      // What a link points to does not count: a link is an item by itself.
      {"a dangling link added",
       [&](const fs::path& d) { fs::create_symlink(elsewhere / "nowhere", d / "new link"); }},
      {"a dangling link removed", [](const fs::path& d) { fs::remove(d / "dangling"); }},
      {"the folder replaced by another one",
       [&](const fs::path& d) {
         fs::rename(d, root / "home/me/Desktop.old");
         fs::rename(other, d);
       }},
  };
  for (const bool settled : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.change) + (settled ? ", the folder quiet before" : ", same tick"));
      fs::remove_all(root / "home");
      fs::remove_all(elsewhere);
      fs::create_directories(desktop / "Projects");
      fs::create_directories(other);
      fs::create_directories(elsewhere);
      writeText(desktop / "a.txt", "");
      writeText(desktop / "b.txt", "");
      writeText(desktop / "secret.txt", "");
      writeText(desktop / "Projects/inside.txt", "");
      writeText(desktop / ".hidden", "secret.txt\n");
      writeText(elsewhere / "target.txt", "");
      fs::create_symlink(elsewhere / "target.txt", desktop / "link");
      fs::create_symlink(elsewhere / "gone.txt", desktop / "dangling");
      writeText(other / "a.txt", "");
      writeText(other / "other.txt", "");
      if (settled) {
        waitUntilSettled(other);
        waitUntilSettled(desktop);
      }
      const std::shared_ptr<SimulatedDesktop> surface = makeDesktop();
      const std::vector<std::string> before = surface->existingItemPaths();
      ASSERT_EQ(surface->itemPaths(), makeDesktop()->itemPaths());
      c.apply(desktop);
      // What a desktop that has never listed the folder sees.
      const std::shared_ptr<SimulatedDesktop> fresh = makeDesktop();
      const std::vector<std::string> expected = fresh->existingItemPaths();
      ASSERT_NE(expected, before);
      EXPECT_EQ(surface->existingItemPaths(), expected);
      EXPECT_EQ(surface->existingItemPathsText('\n'), fresh->existingItemPathsText('\n'));
      EXPECT_EQ(surface->itemPaths(), fresh->itemPaths());
      EXPECT_EQ(surface->existingPositions(before), fresh->existingPositions(before));
    }
  }
}

// The entries are read once while the folder stays as it is, whichever operations ask; a
// change makes the next operation read them again.
TEST_F(SimulatedFixture, ReusesTheDesktopFolderWhileItIsUnchanged) {
  waitUntilSettled(desktop);
  SimulatedDesktop& surface = *desktopSurface;
  const std::vector<std::string> items = surface.itemPaths();
  EXPECT_EQ(surface.existingItemPathsText('\n'), joinedPaths(items, '\n'));
  EXPECT_EQ(surface.positions(items).size(), items.size());
  surface.setExistingPositions({{item("b.txt"), {1290, 60}}});
  EXPECT_EQ(surface.position(item("b.txt")), (Point{1290, 60}));
  EXPECT_EQ(surface.desktopFolderReads(), 1u);
  // A desktop of its own reads the folder for itself.
  const std::shared_ptr<SimulatedDesktop> other = makeDesktop();
  EXPECT_EQ(other->itemPaths(), items);
  EXPECT_EQ(other->desktopFolderReads(), 1u);

  // Entries read in the clock tick of a change are not reused even once the folder is quiet:
  // a second change in that tick could have left its stamps as they were.
  const timespec before = coarseNow();
  writeText(desktop / "c.txt", "");
  EXPECT_EQ(surface.position(item("c.txt")), unplacedPosition);
  const timespec after = coarseNow();
  EXPECT_EQ(surface.desktopFolderReads(), 2u);
  waitUntilSettled(desktop);
  EXPECT_EQ(surface.itemPaths().size(), items.size() + 1);
  EXPECT_EQ(surface.itemPaths().size(), items.size() + 1);
  const bool sameTick = before.tv_sec == after.tv_sec && before.tv_nsec == after.tv_nsec;
  if (sameTick) {
    EXPECT_EQ(surface.desktopFolderReads(), 3u);
  }
  EXPECT_LE(surface.desktopFolderReads(), 3u);
  fs::remove_all(desktop);
  EXPECT_THROW(surface.itemPaths(), std::system_error);
}

TEST(SimulatedDesktopDefaults, NameTheUsualPlaces) {
  EXPECT_EQ(SimulatedDesktop::defaultVolumeRoots("me"),
            (std::vector<fs::path>{"/media/me", "/run/media/me"}));
  EXPECT_EQ(SimulatedDesktop::defaultStateFile("/home/me/.local/state"),
            fs::path("/home/me/.local/state/tessary/simulated-desktop.db"));
}

}  // namespace
}  // namespace tessary::host
