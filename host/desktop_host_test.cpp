// Tests of the desktop host on the memory surface: the effects of each script, the text it
// writes, its failures, and that no path can change what a script does.
#include "host/desktop_host.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <charconv>
#include <fstream>
#include <filesystem>
#include <random>
#include <set>
#include <system_error>

#include "desktop/finder_script_protocol.h"
#include "host/testing/memory_surface.h"
#include "desktop/testing/finder_error_of.h"

namespace tessary::host {
namespace {

using tessary::testing::errorOf;

using testing::MemorySurface;
using Kind = FinderDesktopError::Kind;

// One surface and a host over it, with existence decided by the missing set. The paths fall into
// different groups: gone.txt is a desktop item whose path does not exist, missing.txt is neither,
// and a path outside the set, such as /elsewhere/x, exists without being an item.
struct HostFixture : ::testing::Test {
  HostFixture() {
    for (const char* item : {"/d/a.txt", "/d/Folder/", "/d/gone.txt", "/media/me/USB/"}) {
      surface->addItem(item);
    }
  }
  bool exists(const std::string& path) const { return !missing.contains(path); }

  std::shared_ptr<MemorySurface> surface = std::make_shared<MemorySurface>();
  std::set<std::string> missing = {"/d/gone.txt", "/d/missing.txt"};
  DesktopHost host{surface, [this](const std::string& path) { return exists(path); }};
};

TEST_F(HostFixture, ListsTheItemsThatCanBeMadeIntoAliases) {
  EXPECT_EQ(host.execute(listingScript()), "/d/a.txt|/d/Folder/|/media/me/USB/");
  EXPECT_EQ(surface->listings(), 1);
  EXPECT_TRUE(surface->queries().empty());
  EXPECT_TRUE(surface->placementBatches().empty());

  auto empty = std::make_shared<MemorySurface>();
  // No existence function is given here, so the host takes its other way and asks the surface for
  // the finished text.
  EXPECT_EQ(DesktopHost(empty).execute(listingScript()), "");
}

TEST_F(HostFixture, AnswersOnePiecePerAskedPath) {
  surface->store("/d/a.txt", {1512, 80.5});
  const std::vector<URL> urls = {
      URL::fileURL("/d/a.txt"),        URL::fileURL("/d/Folder/"),
      URL::fileURL("/d/missing.txt"),  URL::fileURL("/elsewhere/not-an-item"),
      URL::fileURL("/d/gone.txt"),     URL::fileURL("/d/a.txt")};
  // Six pieces joined by five bars. Folder is an item without a stored position and reads -1,-1;
  // missing, not-an-item and gone each leave an empty piece, so a piece's place still tells which
  // path it answers. The path asked twice is answered twice.
  EXPECT_EQ(host.execute(positionQueryScript(urls)), "1512,80.5|-1,-1||||1512,80.5");
  // Paths that cannot be made into aliases never reach the surface.
  ASSERT_EQ(surface->queries().size(), 1u);
  // Folder is asked without its slash although the item was added with one. The path not-an-item
  // does get through: it exists, and only the surface knows that it is no item.
  EXPECT_EQ(surface->queries()[0], (std::vector<std::string>{"/d/a.txt", "/d/Folder",
                                                             "/elsewhere/not-an-item", "/d/a.txt"}));
  EXPECT_EQ(surface->listings(), 0);
  EXPECT_TRUE(surface->placementBatches().empty());

  // Nothing exists: the surface is not asked at all.
  EXPECT_EQ(host.execute(positionQueryScript({URL::fileURL("/d/missing.txt")})), "");
  EXPECT_EQ(surface->queries().size(), 1u);
}

TEST_F(HostFixture, PlacesTheExistingPathsInOneBatch) {
  const std::vector<DesktopPlacement> placements = {
      {URL::fileURL("/d/a.txt"), {1290, 60}},
      {URL::fileURL("/d/missing.txt"), {1, 1}},
      {URL::fileURL("/d/Folder/"), {1290.25, 172}},
      {URL::fileURL("/elsewhere/x"), {5, 5}}};
  EXPECT_EQ(host.execute(placementScript(placements)), "");
  ASSERT_EQ(surface->placementBatches().size(), 1u);
  EXPECT_EQ(surface->placementBatches()[0],
            (MemorySurface::Placements{
                {"/d/a.txt", {1290, 60}}, {"/d/Folder", {1290.25, 172}}, {"/elsewhere/x", {5, 5}}}));
  // /elsewhere/x was handed over with the batch because it exists, but the surface stores nothing
  // for it, as it is no item.
  EXPECT_EQ(surface->stored(),
            (std::unordered_map<std::string, Point>{{"/d/a.txt", {1290, 60}},
                                                    {"/d/Folder", {1290.25, 172}}}));
  EXPECT_EQ(surface->listings(), 0);
  EXPECT_TRUE(surface->queries().empty());
}

TEST_F(HostFixture, RunsNothingForAnyOtherText) {
  std::string changed = positionQueryScript({URL::fileURL("/d/a.txt")});
  changed.replace(changed.find("on error"), 8, "on errur");
  for (const std::string& source :
       {std::string("tell application \"Finder\" to quit"), changed, listingScript() + " "}) {
    // The text is read in full before the surface is touched; that is why the checks below find no
    // listing, query or placement.
    EXPECT_EQ(errorOf([&] { host.execute(source); }), FinderDesktopError::of(Kind::invalidScript));
  }
  EXPECT_EQ(surface->listings(), 0);
  EXPECT_TRUE(surface->queries().empty());
  EXPECT_TRUE(surface->placementBatches().empty());
}

TEST_F(HostFixture, ReportsSurfaceFailuresAsScriptFailed) {
  const std::system_error diskFull(std::make_error_code(std::errc::no_space_on_device),
                                   "cannot write /state/simulated-desktop.json");
  surface->failWith(diskFull);
  const std::vector<std::string> scripts = {
      listingScript(), positionQueryScript({URL::fileURL("/d/a.txt")}),
      placementScript({{URL::fileURL("/d/a.txt"), {1, 2}}})};
  for (const std::string& script : scripts) {
    // Expects what() and not just the text given above, because system_error adds the description
    // of the error code to it.
    EXPECT_EQ(errorOf([&] { host.execute(script); }),
              FinderDesktopError::scriptFailed(diskFull.what()));
  }
  // Replaces the first failure. An error that is already a FinderDesktopError passes through
  // execute unchanged, while a system_error is translated.
  surface->failWith(FinderDesktopError::scriptFailed("the desktop is not running"));
  EXPECT_EQ(errorOf([&] { host.execute(listingScript()); }),
            FinderDesktopError::scriptFailed("the desktop is not running"));
}

TEST(NumberText, WritesNumbersAsAppleScriptDoes) {
  // Whole numbers are written in fixed form, so 1e20 gives all 21 digits where the shortest form
  // would be 1e+20. Other values take the shortest text, which may have an exponent, as 1e-7 does.
  // The sign of -0.0 is kept.
  const struct {
    double value;
    const char* text;
  } cases[] = {{1512, "1512"},   {-1, "-1"},     {0, "0"},          {-0.0, "-0"},
               {80.5, "80.5"},   {0.1, "0.1"},   {1.0 / 3, "0.3333333333333333"},
               {1e20, "100000000000000000000"},  {123456789.123457, "123456789.123457"},
               {1e-7, "1e-07"}};
  for (const auto& c : cases) EXPECT_EQ(numberText(c.value), c.text) << c.text;
  // The fixed seed repeats the same values in each run. Equality is exact, without a tolerance:
  // the shortest text has to read back to the same double.
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> any(-1e6, 1e6);
  for (int i = 0; i < 10000; ++i) {
    const double value = any(random);
    EXPECT_EQ(readDecimalNumber(numberText(value)), value);
  }
}

TEST(DesktopHost, ClientRoundTripsThroughTheHost) {
  auto surface = std::make_shared<MemorySurface>();
  surface->addItem("/d/a b.txt");
  surface->addItem("/d/Folder/");
  // Client, runner and host are joined here, so the scripts and the result texts are written by
  // one side and read by the other. Existence is always true because the paths are made up.
  auto engine = std::make_shared<DesktopHost>(surface, [](const std::string&) { return true; });
  FinderDesktopClient client({112}, std::make_shared<AppleScriptRunner>(engine));
  const std::vector<URL> urls = client.desktopItemURLs();
  ASSERT_EQ(urls, (std::vector<URL>{URL::fileURL("/d/a b.txt"), URL::fileURL("/d/Folder/")}));
  EXPECT_EQ(client.currentPositions(urls),
            (PositionMap{{urls[0], unplacedPosition}, {urls[1], unplacedPosition}}));
  client.applyPlacements({{urls[0], {1290, 60}}, {urls[1], {1290.5, -172}}});
  EXPECT_EQ(client.currentPositions(urls),
            (PositionMap{{urls[0], {1290, 60}}, {urls[1], {1290.5, -172}}}));
}

TEST(DesktopHost, APathIsDataWhateverItSays) {
  const std::filesystem::path marker =
      std::filesystem::temp_directory_path() / ("tessary-injection-" + std::to_string(::getpid()));
  // The quote after x would end the string literal in AppleScript, and the rest would run a shell
  // command that creates marker. The path has to reach the surface as these very characters, with
  // no file made.
  const std::string path = "/d/x\" & (do shell script \"touch " + marker.string() + "\") & \"";
  auto surface = std::make_shared<MemorySurface>();
  surface->addItem(path);
  DesktopHost host(surface, [](const std::string&) { return true; });
  EXPECT_EQ(host.execute(positionQueryScript({URL::fileURL(path)})), "-1,-1");
  host.execute(placementScript({{URL::fileURL(path), {3, 4}}}));
  EXPECT_EQ(surface->queries().at(0), std::vector<std::string>{path});
  EXPECT_EQ(surface->placementBatches().at(0), (MemorySurface::Placements{{path, {3, 4}}}));
  EXPECT_FALSE(std::filesystem::exists(marker));
}

// Random paths of any scalars but controls, rich in the characters that matter to a
// script literal.
class PathGenerator {
 public:
  explicit PathGenerator(std::uint64_t seed) : random_(seed) {}

  // A slash and up to 23 scalars, and one time in eight a backslash and a quote after them, so
  // that a literal also ends in the two characters that need escaping. The bare root can come up,
  // and so can the same path twice.
  std::string path() {
    std::string out = "/";
    const int length = static_cast<int>(random_() % 24);
    for (int i = 0; i < length; ++i) appendUTF8(out, scalar());
    if (random_() % 8 == 0) out.append("\\\"");
    return out;
  }

  // Four kinds in equal shares: whole numbers from -1000 to 2999, quarters from -5000 to 19999.75,
  // very large values and very small ones. They bring out texts without a decimal point, with one,
  // and with many digits.
  double coordinate() {
    switch (random_() % 4) {
      case 0: return static_cast<double>(static_cast<int>(random_() % 4000) - 1000);
      case 1: return static_cast<double>(random_() % 100000) / 4 - 5000;
      case 2: return std::uniform_real_distribution<double>(-1e18, 1e18)(random_);
      default: return std::uniform_real_distribution<double>(-1e-3, 1e-3)(random_);
    }
  }

  bool chance(int oneIn) { return random_() % static_cast<std::uint64_t>(oneIn) == 0; }

 private:
  char32_t inRange(char32_t low, char32_t high) {
    // Both ends are included, hence the added 1: 0x20 to 0x7E gives 95 values.
    return low + static_cast<char32_t>(random_() % (high - low + 1));
  }

  char32_t scalar() {
    static constexpr char kSpecial[] = "\"\\&|()/,: '{}";
    switch (random_() % 8) {
      case 0:
      // Less one leaves out the literal's closing NUL, which a path must not hold.
      case 1: return static_cast<unsigned char>(kSpecial[random_() % (sizeof kSpecial - 1)]);
      case 2: return inRange(0x20, 0x7E);
      case 3: return inRange(0x300, 0x36F);      // combining marks
      case 4: return inRange(0x1F300, 0x1FAFF);  // emoji
      // This range and the next leave a gap for the surrogates, 0xD800 to 0xDFFF, which are no
      // scalars and have no UTF-8 form.
      case 5: return inRange(0xA0, 0xD7FF);
      case 6: return inRange(0xE000, 0xFFFD);
      default: return inRange(0x10000, 0x10FFFF);
    }
  }

  // The lead byte holds the top bits and tells the length, and each later byte carries six more
  // bits: 0x1F300 becomes F0 9F 8C 80. Surrogates are not checked for; scalar() gives none.
  static void appendUTF8(std::string& out, char32_t c) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }

  // The one source for paths, coordinates and chances, so a call added or moved changes the values
  // drawn after it.
  std::mt19937_64 random_;
};

// The value the host reads back from the coordinate text of value.
double asWritten(double value) { return *readDecimalNumber(coordinateText(value)); }

TEST(DesktopHostProperty, EveryPathComesBackExactlyAndOnlyTheAskedOperationRuns) {
  PathGenerator generate(20261218);
  constexpr int kBatches = 200, kPerBatch = 60;  // 12,000 paths
  for (int batch = 0; batch < kBatches; ++batch) {
    auto surface = std::make_shared<MemorySurface>();
    DesktopHost host(surface, [](const std::string&) { return true; });
    std::vector<URL> urls;
    std::vector<std::string> paths, listed;
    MemorySurface::Placements expectedPlacements;
    std::vector<DesktopPlacement> placements;
    PositionMap expectedPositions;
    for (int i = 0; i < kPerBatch; ++i) {
      const URL url = URL::fileURL(generate.path(), generate.chance(4));
      urls.push_back(url);
      paths.push_back(url.path());
      listed.push_back(url.path() + (url.hasDirectoryPath() ? "/" : ""));
      surface->addItem(listed.back());
      const Point point{generate.coordinate(), generate.coordinate()};
      // About half of the items get a position. The raw point is stored, since the host answers
      // with numberText, which loses nothing; the expected placements go through asWritten
      // instead, because that is the text a script's coordinates pass through.
      if (generate.chance(2)) surface->store(url.path(), point);
      placements.push_back({url, point});
      expectedPlacements.emplace_back(url.path(), Point{asWritten(point.x), asWritten(point.y)});
    }
    // Expected positions come from the surface's own store, copied before the host runs, and not
    // from point: when a path was drawn twice, the store says which position holds.
    const std::unordered_map<std::string, Point> stored = surface->stored();
    for (const URL& url : urls) {
      const auto found = stored.find(std::string(itemKey(url.path())));
      expectedPositions[url] = found == stored.end() ? unplacedPosition : found->second;
    }

    const PositionMap read = readPositionQueryResult(host.execute(positionQueryScript(urls)), urls);
    ASSERT_EQ(surface->queries(), std::vector<std::vector<std::string>>{paths});
    EXPECT_EQ(read.size(), expectedPositions.size());
    for (const auto& [url, point] : expectedPositions) {
      const auto found = read.find(url);
      ASSERT_NE(found, read.end()) << url.absoluteString();
      EXPECT_EQ(found->second, point) << url.absoluteString() << " " << found->second.x << ","
                                      << found->second.y << " for " << point.x << "," << point.y;
    }
    EXPECT_EQ(surface->listings(), 0);
    EXPECT_TRUE(surface->placementBatches().empty());

    EXPECT_EQ(host.execute(placementScript(placements)), "");
    ASSERT_EQ(surface->placementBatches(), std::vector<MemorySurface::Placements>{expectedPlacements});
    EXPECT_EQ(surface->queries().size(), 1u);
    EXPECT_EQ(surface->listings(), 0);

    // The listing gives each path back, except that "|" splits a path in two.
    std::vector<URL> expectedListing;
    for (const std::string& item : listed) {
      if (item.find('|') == std::string::npos) expectedListing.push_back(URL::fileURL(item));
    }
    // A surface of its own, because the first one also holds the paths with a bar.
    auto listingSurface = std::make_shared<MemorySurface>();
    for (const std::string& item : listed) {
      if (item.find('|') == std::string::npos) listingSurface->addItem(item);
    }
    DesktopHost listingHost(listingSurface, [](const std::string&) { return true; });
    EXPECT_EQ(readListingResult(listingHost.execute(listingScript())), expectedListing);
    EXPECT_TRUE(listingSurface->queries().empty());
    EXPECT_TRUE(listingSurface->placementBatches().empty());
    // A failed EXPECT does not end the loop; this stops after the first bad batch instead of
    // reporting the same trouble up to 200 times.
    if (::testing::Test::HasFailure()) break;
  }
}

// pathsExist answers as pathExists does, both for a few names (one look-up each) and for a
// folder of many (listed once), in runs or mixed with other folders: a link exists by itself,
// whether what it points to is there, gone, or the link itself.
TEST(PathsExist, AnswersAsPathExistsForFewAndForManyNamesInAFolder) {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / ("tessary-paths-exist-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "many");
  std::vector<std::string> few = {(root / "file").string(), (root / "missing").string(),
                                  (root / "dangling").string(), (root / "link").string(),
                                  (root / "many").string(), root.string() + "/many/",
                                  std::string("/no/such/folder/x"), std::string("relative"),
                                  (root / "file").string() + std::string(1, '\0') + "x",
                                  (root / "loop").string()};
  std::ofstream(root / "file") << "x";
  fs::create_symlink(root / "nothing", root / "dangling");
  fs::create_symlink(root / "file", root / "link");
  fs::create_symlink(root / "loop", root / "loop");
  std::vector<std::string> many;
  // Numbers divisible by three become files (34), those with remainder one folders (33), and of
  // the rest only 2 and 5 exist, as links, which leaves 31 of the 100 names missing.
  for (int i = 0; i < 100; ++i) {
    const fs::path path = root / "many" / ("entry " + std::to_string(i));
    if (i % 3 == 0) std::ofstream(path) << i;
    if (i % 3 == 1) fs::create_directory(path);
    if (i == 2) fs::create_symlink(root / "nothing", path);
    if (i == 5) fs::create_symlink(root / "file", path);
    many.push_back(path.string());
  }
  // Names of two folders taking turns: each folder still answers for its own names.
  std::vector<std::string> mixed;
  for (std::size_t i = 0; i < many.size(); ++i) {
    mixed.push_back(many[i]);
    mixed.push_back(few[i % few.size()]);
  }
  for (const std::vector<std::string>* paths : {&few, &many, &mixed}) {
    const std::vector<bool> exists = pathsExist(*paths);
    ASSERT_EQ(exists.size(), paths->size());
    for (std::size_t i = 0; i < paths->size(); ++i) {
      const std::string& path = (*paths)[i];
      // A NUL settles the answer before pathExists is asked: cut off at that point, the text would
      // name the existing file.
      const bool expected = path.find('\0') == std::string::npos && pathExists(path);
      EXPECT_EQ(exists[i], expected) << path;
    }
  }
  // Spelt out as well, because the loop above shows only that the two functions agree, not that
  // either is right.
  EXPECT_EQ(pathsExist(few), (std::vector<bool>{true, false, true, true, true, true, false,
                                               false, false, true}));
  fs::remove_all(root);
}

}  // namespace
}  // namespace tessary::host
