// Tests of the desktop inventory's rules (with a fake reader and fake providers) and of the
// recognition of the Desktop folder (on real folders and symbolic links).
#include "desktop/desktop_inventory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "desktop/testing/fake_resource_reader.h"
#include "base/testing/temporary_directory.h"

namespace tessary {
namespace {

using ::testing::ElementsAre;
using testing::FakeResourceReader;
using testing::TemporaryDirectory;

// The tests built on this path do not create the folder; the providers list its entries and the
// fake reader answers for them.
constexpr const char* kDesktop = "/Users/a/Desktop";
// A hex escape takes in every hex digit that follows it. Here "t" ends each one that a letter
// follows; a letter from a to f in its place would be swallowed.
const char* const kComposed = "\xC3\xA9t\xC3\xA9";      // "été", precomposed letters
const char* const kDecomposed = "e\xCC\x81te\xCC\x81";  // the same, base letters + accents

URL entry(const std::string& name, bool isDirectory = false) {
  return URL::fileURL(std::string(kDesktop) + "/" + name, isDirectory);
}

// The part of an item that most tests compare, with equality and printing so that ElementsAre can
// match it and show a mismatch. The URL is held as its full text, so a final slash makes a
// difference.
struct Summary {
  std::string url;
  bool isVolume;
  friend bool operator==(const Summary&, const Summary&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Summary& s) {
    return out << s.url << (s.isVolume ? " (volume)" : "");
  }
};

std::vector<Summary> summarize(const std::vector<DesktopItem>& items) {
  std::vector<Summary> out;
  for (const DesktopItem& item : items) out.push_back({item.url.absoluteString(), item.isVolume});
  return out;
}

// Builds inventories over lists that the tests fill in. The lambdas read entries, shown and
// finderFailure through this when they are called, but reader and desktopURL are copied when
// inventory() runs, so a change to desktopURL must come before that call.
class DesktopInventoryTest : public ::testing::Test {
 protected:
  DesktopInventory inventory() {
    return DesktopInventory{
        [this] {
          ++listings;
          return entries;
        },
        reader,
        [this] {
          // Counted before the possible throw, so a failed request shows up in finderCalls too.
          ++finderCalls;
          if (finderFailure) throw *finderFailure;
          return shown;
        },
        desktopURL};
  }

  std::vector<URL> entries;
  std::vector<URL> shown;
  std::optional<URL> desktopURL = URL::fileURL(kDesktop, true);
  std::shared_ptr<FakeResourceReader> reader = std::make_shared<FakeResourceReader>();
  std::optional<std::system_error> finderFailure;
  int listings = 0;
  int finderCalls = 0;
};

TEST_F(DesktopInventoryTest, KeepsVisibleEntriesWithTheirDatesInListingOrder) {
  const URL hidden = entry(".secret");
  const URL listedHidden = entry("listed-in-dot-hidden");
  const URL dsStore = entry(".DS_Store");
  const URL folder = entry("Folder", true);
  const URL file = entry("b.txt");
  const URL undated = entry("undated");
  // The entries to be dropped stand between those to be kept, so the result shows that filtering
  // leaves the listing order alone.
  entries = {hidden, folder, listedHidden, dsStore, file, undated};
  // The values are positional: date added, creation date, hidden, directory. Modification date and
  // size keep their empty defaults.
  reader->set(hidden, {Date{1}, Date{1}, true, false});
  reader->set(listedHidden, {Date{1}, Date{1}, true, false});
  reader->set(dsStore, {Date{2}, Date{2}, false, false});  // a hidden flag not set: the name drops it
  reader->set(folder, {Date{30}, Date{20}, false, true});
  // This entry lacks a creation date and the next one a date added. Each gap must reach the item
  // as it is, not be filled from the other date.
  reader->set(file, {Date{10}, std::nullopt, false, false});
  reader->set(undated, {std::nullopt, Date{5}, false, false});

  const std::vector<DesktopItem> items = inventory().loadItems();

  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].url, folder);
  EXPECT_EQ(items[0].dateAdded, Date{30});
  EXPECT_EQ(items[0].creationDate, Date{20});
  EXPECT_FALSE(items[0].isVolume);
  EXPECT_EQ(items[1].url, file);
  EXPECT_EQ(items[1].dateAdded, Date{10});
  EXPECT_EQ(items[1].creationDate, std::nullopt);
  EXPECT_EQ(items[2].url, undated);
  EXPECT_EQ(items[2].dateAdded, std::nullopt);
  EXPECT_EQ(items[2].creationDate, Date{5});
  for (const DesktopItem& item : items) EXPECT_EQ(item.displayPosition, std::nullopt);
  EXPECT_EQ(reader->asked.size(), entries.size());  // every entry read once, hidden ones too
  EXPECT_EQ(reader->finishedPasses, 1);
}

TEST_F(DesktopInventoryTest, FinderItemsNotInOrUnderTheFolderBecomeVolumesOnce) {
  const URL folder = entry("F", true);
  // Listed without a final slash, while the desktop shows the same folder with one. Both give the
  // same path key, so the shown item is skipped and the entry keeps the URL it was listed with.
  entries = {URL::fileURL(std::string(kDesktop) + "/F"), entry(".hidden-file"),
             entry(kDecomposed)};
  // A hidden entry makes no item, so its path is not among the known ones. When the desktop shows
  // it, only the check for paths under the folder keeps it from becoming a volume.
  reader->set(entries[1], {std::nullopt, std::nullopt, true, false});
  const URL disk = URL::fileURL("/Volumes/Disk/", true);
  const URL diskAgain = URL::fileURL("/Volumes/Disk", false);
  const URL share = URL::fileURL("/Volumes/Share/", true);
  shown = {
      folder,                                   // the folder entry, with a final "/"
      entry(".hidden-file"),                    // in the folder, dropped by the listing
      URL::fileURL(kDesktop, true),             // the Desktop folder itself
      URL::fileURL("/Users/a/Desktop/./x/../F"),// dot segments
      entry(kComposed),                         // the decomposed entry, written composed
      disk,
      URL::fileURL("/Users/a/Desktop/Sub/deep"),// under the folder
      diskAgain,                                // the same disk again
      URL::fileURL("/Users/a/DesktopOther/x"),  // only a prefix of the name: a volume
      share,
  };

  // Two entries come first, then three volumes in the order shown. The disk appears once, under
  // the URL met first. DesktopOther/x passes the prefix check because the character after
  // "Desktop" is "O", not a slash.
  EXPECT_THAT(summarize(inventory().loadItems()),
              ElementsAre(Summary{entries[0].absoluteString(), false},
                          Summary{entries[2].absoluteString(), false},
                          Summary{disk.absoluteString(), true},
                          Summary{"file:///Users/a/DesktopOther/x", true},
                          Summary{share.absoluteString(), true}));
}

// With no folder URL, neither the check for paths under the folder nor the comparison through
// links runs. Only an exact match with a listed entry holds an item back, so even the Desktop
// folder itself comes out as a volume.
TEST_F(DesktopInventoryTest, WithoutTheDesktopURLEveryUnknownFinderItemIsAVolume) {
  desktopURL.reset();
  entries = {entry("a")};
  shown = {entry("a"), URL::fileURL(kDesktop, true), entry("hidden-sub/x"),
           URL::fileURL("/Volumes/Disk/", true)};

  const std::vector<DesktopItem> items = inventory().loadItems();

  EXPECT_THAT(summarize(items),
              ElementsAre(Summary{entry("a").absoluteString(), false},
                          Summary{URL::fileURL(kDesktop, true).absoluteString(), true},
                          Summary{entry("hidden-sub/x").absoluteString(), true},
                          Summary{"file:///Volumes/Disk/", true}));
  // Volumes never go through the resource reader, so they carry no dates.
  EXPECT_EQ(items[1].dateAdded, std::nullopt);
  EXPECT_EQ(items[1].creationDate, std::nullopt);
}

// An empty listing must not end the load early: the early return depends on what the desktop
// shows, not on the folder's entries.
TEST_F(DesktopInventoryTest, AnEmptyFolderStillAsksFinderOnce) {
  shown = {URL::fileURL("/Volumes/Disk/", true)};
  EXPECT_EQ(inventory().loadItems().size(), 1u);
  EXPECT_EQ(finderCalls, 1);
}

TEST_F(DesktopInventoryTest, WithVolumesOffTheResultIsTheFolderItemsOnly) {
  entries = {entry("a"), entry("b")};
  DesktopInventory off = inventory();
  // Turning volumes off still takes a callable that returns an empty list, because loadItems calls
  // the provider unconditionally and an empty std::function would throw.
  off.desktopItemProvider = [] { return std::vector<URL>{}; };  // the controller's "off" provider

  EXPECT_THAT(summarize(off.loadItems()),
              ElementsAre(Summary{entry("a").absoluteString(), false},
                          Summary{entry("b").absoluteString(), false}));
}

// The second of three reads throws, which leaves the loop before finishPass and before the desktop
// is asked. Both counters below must therefore still be 0.
TEST_F(DesktopInventoryTest, OneUnreadableEntryFailsTheWholeLoadBeforeFinderIsAsked) {
  entries = {entry("a"), entry("unreadable"), entry("c")};
  reader->fail(entries[1], EACCES);

  try {
    inventory().loadItems();
    // FAIL records the failure and returns from the test; by default it does not throw, so the
    // handler below does not catch it.
    FAIL() << "loadItems returned although an entry could not be read";
  } catch (const std::system_error& error) {
    // Error codes are equal only when their categories match too, so this checks more than the
    // number.
    EXPECT_EQ(error.code(), std::error_code(EACCES, std::generic_category()));
  }
  EXPECT_EQ(finderCalls, 0);
  EXPECT_EQ(reader->finishedPasses, 0);  // no pruning after an incomplete pass
}

TEST_F(DesktopInventoryTest, ProviderFailuresPassUnchanged) {
  DesktopInventory failingListing{
      [] () -> std::vector<URL> { throw std::system_error(ENOENT, std::generic_category()); },
      reader, [] { return std::vector<URL>{}; }, desktopURL};
  // The inner handler checks the code and rethrows, so that EXPECT_THROW can still check the type.
  EXPECT_THROW(
      {
        try {
          failingListing.loadItems();
        } catch (const std::system_error& error) {
          EXPECT_EQ(error.code().value(), ENOENT);
          throw;
        }
      },
      std::system_error);
  // Has to come before the second half, which reads an entry through the same reader.
  EXPECT_TRUE(reader->asked.empty());

  entries = {entry("a")};
  finderFailure = std::system_error(EPIPE, std::generic_category());
  EXPECT_THROW(inventory().loadItems(), std::system_error);
  // The count is 1 because the first half used its own lambdas, which do not touch the fixture's
  // counters.
  EXPECT_EQ(finderCalls, 1);
}

// The folder's entries and the desktop's items meet when one side spells the Desktop folder
// through a symbolic link: the entries keep their dates, take the desktop's URLs, and no item
// becomes a volume.
TEST(DesktopInventoryLinkTest, EntriesMeetTheDesktopsItemsThroughALinkOnEitherSide) {
  TemporaryDirectory temp;
  // Only the folder and the link to it exist on disk. The entries need no files, since matching
  // resolves the parent folder of a shown path and then compares names.
  const std::string real = temp.makeDirectory("home/Desktop").string();
  const std::string link = (temp.path() / "Desktop link").string();
  std::filesystem::create_directory_symlink(real, link);
  struct Case {
    const char* name;
    std::string granted;
    std::string shownFolder;
  };
  // In the first row, real/Folder is not a known path, but its parent resolves to the same folder
  // as the link. It is respelled as link/Folder, found among the entries, and that entry takes the
  // shown URL. The last row matches by path key without any respelling.
  const Case cases[] = {
      {"the grant through the link", link, real},
      {"the desktop through the link", real, link},
      {"both spelled alike", link, link},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh reader for each row, so values set for one spelling do not carry over to the next.
    const auto reader = std::make_shared<FakeResourceReader>();
    const URL a = URL::fileURL(c.granted + "/a.txt");
    const URL folder = URL::fileURL(c.granted + "/Folder", true);
    reader->set(a, {Date{2}, std::nullopt, false, false});
    reader->set(folder, {Date{1}, std::nullopt, false, true});
    const URL shownA = URL::fileURL(c.shownFolder + "/a.txt");
    const URL shownFolder = URL::fileURL(c.shownFolder + "/Folder", true);
    const URL disk = URL::fileURL("/media/u/Disk/", true);
    const DesktopInventory inventory{
        [&] { return std::vector<URL>{a, folder}; }, reader,
        [&] {
          // Folder is shown before a.txt, yet the result must keep the listing's order. The
          // .hidden item belongs to the folder but matches no entry, so it is dropped and does not
          // become a volume.
          return std::vector<URL>{shownFolder, shownA, URL::fileURL(c.shownFolder + "/.hidden"),
                                  disk};
        },
        URL::fileURL(c.granted, true)};

    const std::vector<DesktopItem> items = inventory.loadItems();

    EXPECT_THAT(summarize(items), ElementsAre(Summary{shownA.absoluteString(), false},
                                              Summary{shownFolder.absoluteString(), false},
                                              Summary{disk.absoluteString(), true}));
    ASSERT_EQ(items.size(), 3u);
    // The dates were read under the granted URL and must survive its replacement by the shown one.
    EXPECT_EQ(items[0].dateAdded, Date{2});
    EXPECT_EQ(items[1].dateAdded, Date{1});
  }
}

// isDesktopDirectory on real folders: home/Desktop, reached also through a link.
class IsDesktopDirectoryTest : public ::testing::Test {
 protected:
  // Runs before each test, so every test has its own tree, with the link pointing at home/Desktop.
  void SetUp() override {
    home = URL::fileURL(temp.makeDirectory("home").string(), true);
    desktop = URL::fileURL(temp.makeDirectory("home/Desktop").string(), true);
    temp.makeDirectory("home/Desktop/Sub");
    std::filesystem::create_directory_symlink(temp.path() / "home/Desktop", temp.path() / "link");
  }
  // Only builds a URL and creates nothing, so a row can also name a path that does not exist.
  URL at(const std::string& relative, bool isDirectory = true) const {
    return URL::fileURL((temp.path() / relative).string(), isDirectory);
  }

  TemporaryDirectory temp;
  // Initial values only; SetUp replaces both once the folders exist.
  URL home = URL::fileURL("/", true);
  URL desktop = URL::fileURL("/", true);
};

TEST_F(IsDesktopDirectoryTest, AcceptsTheFolderHoweverItIsWritten) {
  const URL elsewhere = at("other-desktop");  // the system's folder is not home/Desktop
  temp.makeDirectory("other-desktop");
  struct Case {
    URL candidate;
    URL system;
    // Hides the fixture's member of the same name only inside Case; the rows below refer to the
    // fixture's home.
    std::optional<URL> home;
    bool expected;
  };
  // Rows with elsewhere as the system folder can match only through "Desktop" inside home, so
  // dropping home turns the same candidate from true to false. In the last row neither path
  // exists, yet both must come out equal once the link in front of the missing name is resolved.
  const Case cases[] = {
      {desktop, desktop, std::nullopt, true},
      {at("link"), desktop, std::nullopt, true},                   // through a symbolic link
      {at("link", false), desktop, std::nullopt, true},
      {URL::fileURL((temp.path() / "home/Desktop").string() + "/", false), desktop, std::nullopt,
       true},                                                      // trailing "/"
      {at("home/Desktop/Sub/.."), desktop, std::nullopt, true},
      {at("home/Desktop/Sub"), desktop, home, false},              // a subfolder
      {at("home"), desktop, home, false},
      {desktop, elsewhere, home, true},                            // home/Desktop
      {at("link"), elsewhere, home, true},
      {desktop, elsewhere, std::nullopt, false},                   // no home: system folder only
      {at("home/Desktop/missing"), at("link/missing"), std::nullopt, true},  // not existing
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isDesktopDirectory(c.candidate, c.system, c.home), c.expected)
        << c.candidate.absoluteString() << " vs " << c.system.absoluteString();
  }
}

TEST_F(IsDesktopDirectoryTest, ComparesNamesUnderCanonicalEquivalence) {
  // Only the composed name is created. On a file system that tells the two byte sequences apart,
  // the decomposed one names nothing, so the match has to come from the comparison of keys.
  temp.makeDirectory(kComposed);
  const URL composed = at(kComposed);
  const URL decomposed = at(kDecomposed);
  EXPECT_TRUE(isDesktopDirectory(decomposed, composed, std::nullopt));
  // Candidate and Desktop folder are converted separately, so both directions are checked.
  EXPECT_TRUE(isDesktopDirectory(composed, decomposed, std::nullopt));
  EXPECT_FALSE(isDesktopDirectory(at("ete"), composed, std::nullopt));
}

// Reads the real user database and not $HOME, so it fails where the running user has no entry, as
// can happen in a container.
TEST(UserHomeDirectoryURLTest, IsTheUserDatabasesHomeAsADirectoryURL) {
  const std::optional<URL> home = userHomeDirectoryURL();
  ASSERT_TRUE(home.has_value());  // the test user has an entry in the user database
  EXPECT_TRUE(home->hasDirectoryPath());
  EXPECT_TRUE(home->path().starts_with('/'));
}

}  // namespace
}  // namespace tessary
