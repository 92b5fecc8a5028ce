// Tests of the simulated desktop on temporary folders: its items, its state file (written
// atomically, read tolerantly) and the whole road from the Finder client through the host.
#include "host/simulated_desktop.h"

#include <gtest/gtest.h>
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

#include "core/desktop_model.h"
#include "desktop/finder_desktop_client.h"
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
  static fs::path makeTemporaryFolder() {
    std::string pattern = (fs::temp_directory_path() / "tessary-simulated-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::system_error(errno, std::generic_category());
    return pattern;
  }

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
  ~SimulatedFixture() override { fs::remove_all(root); }

  std::shared_ptr<SimulatedDesktop> makeDesktop() {
    return std::make_shared<SimulatedDesktop>(desktop, std::vector<fs::path>{media, root / "absent"},
                                              state);
  }
  std::string item(const std::string& name) const { return (desktop / name).string(); }

  fs::path root = makeTemporaryFolder();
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
  EXPECT_FALSE(fs::exists(state));

  surface.setPositions({{item("b.txt"), {1290, 60}},
                        {item("Projects"), {1290, 172.5}},
                        {item("secret.txt"), {1, 1}},
                        {(media / "USB Stick").string(), {1160, 60}}});
  const std::shared_ptr<SimulatedDesktop> reread = makeDesktop();
  EXPECT_EQ(reread->positions({item("b.txt"), item("Projects/"), item("secret.txt"),
                              (media / "USB Stick").string(), item("a report.pdf")}),
            (std::vector<std::optional<Point>>{Point{1290, 60}, Point{1290, 172.5}, std::nullopt,
                                               Point{1160, 60}, unplacedPosition}));
  // Only the state file is left in its folder: the temporary file was renamed into place.
  EXPECT_EQ(std::distance(fs::directory_iterator(state.parent_path()), fs::directory_iterator()), 1);
  EXPECT_EQ(fs::status(state).permissions() & fs::perms::group_all, fs::perms::none);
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
  const std::optional<SimulatedDesktop::State> written =
      SimulatedDesktop::readPlainState(readText(state));
  ASSERT_TRUE(written.has_value());
  EXPECT_EQ(written->positions, (StoredPoints{{item("0 first.txt"), {6, 6}},
                                              {item("Projects"), {5, 5}},
                                              {item("a report.pdf"), {3, 3}},
                                              {item("z last.txt"), {7, 7}},
                                              {(media / "USB Stick").string(), {8, 8}}}));
  EXPECT_EQ(makeDesktop()->positions({item("b.txt"), item("Link to Projects")}),
            (std::vector<std::optional<Point>>{std::nullopt, unplacedPosition}));
}

// New points join the stored ones in key order whether the disks' folder sorts after the
// Desktop folder or before it.
TEST_F(SimulatedFixture, NewPointsAreStoredInKeyOrderWhereverTheDisksAre) {
  for (const char* disks : {"media/me", "0 media/me"}) {
    SCOPED_TRACE(disks);
    fs::remove(state);
    fs::create_directories(root / disks / "USB Stick");
    fs::create_directories(root / disks / "Backup");
    SimulatedDesktop surface(desktop, {root / disks}, state);
    surface.setPositions({{item("b.txt"), {1, 1}}});
    std::vector<std::pair<std::string, Point>> placements;
    StoredPoints::Builder expected;
    double x = 0;
    for (const std::string& path : surface.itemPaths()) {
      placements.push_back({path, {++x, 2}});
      expected.add(itemKey(path), {x, 2});
    }
    std::reverse(placements.begin(), placements.end());
    surface.setPositions(placements);
    const std::optional<SimulatedDesktop::State> written =
        SimulatedDesktop::readPlainState(readText(state));
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(written->positions, expected.finish());
    EXPECT_EQ(readText(state), SimulatedDesktop::stateText(*written));
  }
}

TEST_F(SimulatedFixture, KeepsTheDisplayInTheStateFile) {
  SimulatedDesktop& surface = *desktopSurface;
  EXPECT_EQ(surface.screens(), std::vector<Screen>{SimulatedDesktop::defaultScreen()});
  EXPECT_EQ(SimulatedDesktop::defaultScreen(),
            (Screen{{{0, 0}, {1440, 900}}, {{0, 70}, {1440, 805}}}));
  surface.setPositions({{item("b.txt"), {10, 20}}});
  nlohmann::json document = nlohmann::json::parse(readText(state));
  document["screens"][0]["frame"]["width"] = 1920;
  document["screens"][0]["visibleFrame"]["width"] = 1920;
  writeText(state, document.dump());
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
        std::string(R"({"screens": [], "positions": [{"path": "/a", "x": 1e999, "y": 2}]})")}) {
    writeText(state, corrupt);
    EXPECT_EQ(desktopSurface->position(item("b.txt")), unplacedPosition) << corrupt;
    EXPECT_FALSE(fs::exists(state)) << corrupt;
  }
  int asides = 0;
  for (const auto& entry : fs::directory_iterator(state.parent_path())) {
    EXPECT_TRUE(entry.path().filename().string().starts_with("simulated-desktop.json.corrupt-"));
    ++asides;
  }
  EXPECT_EQ(asides, 6);  // none overwritten by a later one
  EXPECT_EQ(makeDesktop()->screens(), std::vector<Screen>{SimulatedDesktop::defaultScreen()});
}

// The reader of the writer's own form gives what the document reader gives, on that form
// and on near variants of it (or hands them on to the document reader).
TEST(SimulatedStateReaders, TheFastReaderAgreesWithTheDocumentReader) {
  const std::string rect = R"({"height": 900.0, "width": 1440.0, "x": 0.0, "y": 70})";
  const std::string screens = R"("screens": [{"frame": )" + rect + R"(, "visibleFrame": )" +
                              rect + "}]";
  const auto state = [&](const std::string& positions) {
    return R"({"positions": [)" + positions + "], " + screens + "}";
  };
  const std::string texts[] = {
      state(R"({"path": "/d/a", "x": 1.0, "y": 2.0}, {"path": "/d/b/", "x": -0, "y": 1e2})"),
      state(R"({"path": "/d/b", "x": 1.0, "y": 2.0}, {"path": "/d/a", "x": 3, "y": 4})"),
      state(R"({"path": "/d/a", "x": 1.0, "y": 2.0}, {"path": "/d/a/", "x": 3, "y": 4})"),
      state(R"({"path": "/d/caf\u00e9", "x": 1, "y": 2}, {"path": "/d/café", "x": 3, "y": 4})"),
      state(R"({"path": "/d/caf\xe9", "x": 1, "y": 2})"),
      state(R"({"pathHex": "2f64ff", "x": 1, "y": 2}, {"pathHex": "2f64", "x": 1, "y": 2})"),
      state(R"({"pathHex": "2F64", "x": 1, "y": 2})"),
      state(R"({"pathHex": "2f6", "x": 1, "y": 2})"),
      state(R"({"path": "/d/a", "x": 1e999, "y": 2})"),
      state(R"({"path": "/d/a", "x": 18446744073709551616, "y": -9223372036854775809})"),
      state(R"({"path": "/d/a", "x": 01, "y": 2})"),
      state(R"({"path": "/d/a", "y": 2, "x": 1})"),
      state(R"({"path" "pathHex": "2f64", "x": 1, "y": 2})"),
      state(R"({"path": 7, "x": 1, "y": 2})"),
      state(""),
      R"({"positions": [], "screens": []})",
      R"({"positions": [], "screens": []} [])",
      "\n\t" + state("") + "\r\n",
  };
  for (const std::string& text : texts) {
    const std::optional<SimulatedDesktop::State> plain = SimulatedDesktop::readPlainState(text);
    if (plain) {
      EXPECT_EQ(plain, SimulatedDesktop::readDocumentState(text)) << text;
    }
  }
  EXPECT_TRUE(SimulatedDesktop::readPlainState(texts[0]).has_value());
  EXPECT_TRUE(SimulatedDesktop::readPlainState(texts[5]).has_value());
}

TEST(SimulatedStateReaders, TheDirectWriterWritesWhatTheDocumentWrites) {
  SimulatedDesktop::State state;
  EXPECT_EQ(SimulatedDesktop::stateText(state), SimulatedDesktop::stateDocumentText(state));
  state.screens = {SimulatedDesktop::defaultScreen(),
                   Screen{{{-0.0, 1e21}, {1.0 / 3, 5e-324}}, {{1e15, 1e16}, {-2.5, 0.1}}}};
  EXPECT_EQ(SimulatedDesktop::stateText(state), SimulatedDesktop::stateDocumentText(state));
  state.positions = {{"/d/a", {1360, 105}},
                     {"/d/q\"b\\s\b\f\n\r\t\x01\x1f\x7f", {-0.5, 123456789.125}},
                     {"/d/caf\xC3\xA9 \xF0\x9F\x98\x80", {1e-7, 1e300}},
                     {"/d/caf\xE9", {0, -0.0}}};
  const std::string text = SimulatedDesktop::stateText(state);
  EXPECT_EQ(text, SimulatedDesktop::stateDocumentText(state));
  EXPECT_EQ(SimulatedDesktop::readDocumentState(text), state);
}

// The direct writer's numbers are the document's, whole or not: a table of the edges, and
// many random values of every magnitude.
TEST(SimulatedStateReaders, TheDirectWriterWritesNumbersAsTheDocumentDoes) {
  const double edges[] = {0.0, -0.0, 1.0, -1.0, 7.0, 10.0, 100.0, 1290.0, -172.0, 1e14,
                          -1e14, 999999999999999.0, -999999999999999.0, 1e15, -1e15,
                          1e15 + 1, 1e16, 9007199254740992.0, 9007199254740993.0, 1e21, 1e22,
                          -1e300, 0.5, -0.5, 1290.5, 999999999999999.5, 0.1, 1e-7, 5e-324,
                          2.2250738585072014e-308, 4503599627370495.5, 4503599627370496.0,
                          9.2233720368547758e18, -9.2233720368547758e18, 1.8446744073709552e19};
  std::vector<double> values(std::begin(edges), std::end(edges));
  std::mt19937_64 random(20261218);
  for (int i = 0; i < 5000; ++i) {
    // A whole number of up to 17 digits, a number with a fraction, and any finite bit pattern.
    const int digits = static_cast<int>(random() % 18);
    std::int64_t limit = 1;
    for (int d = 0; d < digits; ++d) limit *= 10;
    const auto whole = static_cast<double>(static_cast<std::int64_t>(random() % limit));
    values.push_back(random() % 2 == 0 ? whole : -whole);
    values.push_back(whole + static_cast<double>(random() % 1000 + 1) / 1024.0);
    double any = 0;
    const std::uint64_t bits = random();
    std::memcpy(&any, &bits, sizeof any);
    if (std::isfinite(any)) values.push_back(any);
  }
  SimulatedDesktop::State state;
  for (std::size_t i = 0; i + 1 < values.size(); i += 2) {
    state.screens.push_back(
        {{{values[i], values[i + 1]}, {values[i + 1], values[i]}}, {{0, 0}, {1, 1}}});
  }
  StoredPoints::Builder points;
  for (std::size_t i = 0; i < values.size(); ++i) {
    points.add("/d/" + std::to_string(i), {values[i], values[values.size() - 1 - i]});
  }
  state.positions = points.finish();
  EXPECT_EQ(SimulatedDesktop::stateText(state), SimulatedDesktop::stateDocumentText(state));

  const struct {
    double value;
    const char* text;
  } forms[] = {{0.0, "0.0"}, {-0.0, "-0.0"}, {1290.0, "1290.0"}, {-172.0, "-172.0"},
               {999999999999999.0, "999999999999999.0"}, {1e15, "1e+15"}, {1290.5, "1290.5"}};
  for (const auto& form : forms) {
    SimulatedDesktop::State one;
    one.positions = {{"/d/a", {form.value, 0}}};
    EXPECT_EQ(SimulatedDesktop::stateText(one),
              std::string(R"({"positions":[{"path":"/d/a","x":)") + form.text +
                  R"(,"y":0.0}],"screens":[]})" + "\n")
        << form.text;
  }
}

TEST_F(SimulatedFixture, TheWrittenStateIsReadByTheFastReader) {
  writeText(item("caf\xe9.txt"), "");
  desktopSurface->setPositions({{item("b.txt"), {10.5, -20}}, {item("caf\xe9.txt"), {1, 2}}});
  const std::string text = readText(state);
  const std::optional<SimulatedDesktop::State> plain = SimulatedDesktop::readPlainState(text);
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(plain, SimulatedDesktop::readDocumentState(text));
  EXPECT_EQ(plain->positions.size(), 2u);
}

TEST_F(SimulatedFixture, KeepsPathsThatAreNotUTF8) {
  const std::string latin1 = item("caf\xe9.txt");
  writeText(latin1, "");
  SimulatedDesktop& surface = *desktopSurface;
  surface.setPositions({{latin1, {5, 6}}, {item("b.txt"), {7, 8}}});
  EXPECT_NE(readText(state).find("pathHex"), std::string::npos);
  EXPECT_EQ(makeDesktop()->positions({latin1, item("b.txt")}),
            (std::vector<std::optional<Point>>{Point{5, 6}, Point{7, 8}}));
}

TEST_F(SimulatedFixture, AStateFileThatCannotBeWrittenFailsTheScript) {
  fs::create_directories(root / "state");
  writeText(root / "state/tessary", "a file where the folder should be");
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

TEST_F(SimulatedFixture, AStateFileThatIsNotARegularFileFailsAndIsLeftAlone) {
  // A FIFO would block a plain open for good; it is neither read, moved aside nor replaced.
  fs::create_directories(state.parent_path());
  ASSERT_EQ(::mkfifo(state.c_str(), 0600), 0);
  try {
    desktopSurface->position(item("b.txt"));
    FAIL() << "no failure";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code().value(), EINVAL);
  }
  EXPECT_EQ(desktopSurface->screens(), std::vector<Screen>{});
  auto host = std::make_shared<DesktopHost>(desktopSurface);
  FinderDesktopClient client({112}, std::make_shared<AppleScriptRunner>(host));
  try {
    client.applyPlacements({{URL::fileURL(item("b.txt")), {1, 2}}});
    FAIL() << "no failure";
  } catch (const FinderDesktopError& error) {
    EXPECT_EQ(error.kind, FinderDesktopError::Kind::scriptFailed);
  }
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(state)));
  EXPECT_EQ(std::distance(fs::directory_iterator(state.parent_path()), fs::directory_iterator()), 1);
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

  const std::vector<std::string> listed = {item("Link to Projects"), item("Projects") + "/",
                                           item("a report.pdf"),     item("b.txt"),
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
      {item("dangling"), std::nullopt},         // an item whose target is gone
      {item("dangling folder"), std::nullopt},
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

  // Placing every case moves only the items that exist; the dangling links keep their points.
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
    const bool dangling = all[i] == item("dangling") || all[i] == item("dangling folder");
    EXPECT_EQ(placed[i], (dangling ? Point{7, 8} : Point{100, 200})) << all[i];
  }
}

// Earlier versions wrote the state indented, one key a line; the fast reader still takes it.
TEST_F(SimulatedFixture, ReadsTheIndentedStateEarlierVersionsWrote) {
  SimulatedDesktop::State written;
  written.screens = {SimulatedDesktop::defaultScreen()};
  written.positions = {{item("b.txt"), {1290, 60}}, {item("Projects"), {1290.5, -172}},
                     {item("caf\xe9.txt"), {1, 2}}};
  const std::string indented =
      nlohmann::json::parse(SimulatedDesktop::stateText(written)).dump(2) + "\n";
  ASSERT_NE(indented.find("\n      \"x\": 1290.0,\n"), std::string::npos) << indented;
  EXPECT_EQ(SimulatedDesktop::readPlainState(indented), written);

  writeText(item("caf\xe9.txt"), "");
  fs::create_directories(state.parent_path());
  writeText(state, indented);
  EXPECT_EQ(makeDesktop()->positions({item("b.txt"), item("Projects/"), item("caf\xe9.txt")}),
            (std::vector<std::optional<Point>>{Point{1290, 60}, Point{1290.5, -172}, Point{1, 2}}));
  EXPECT_EQ(readText(state), indented);  // only read, never rewritten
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
      {"a link's target gone", [&](const fs::path&) { fs::remove(elsewhere / "target.txt"); }},
      {"a link's target back",
       [&](const fs::path&) {
         fs::remove(elsewhere / "target.txt");
         writeText(elsewhere / "gone.txt", "");
       }},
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
            fs::path("/home/me/.local/state/tessary/simulated-desktop.json"));
}

}  // namespace
}  // namespace tessary::host
