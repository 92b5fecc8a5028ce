// The settings store and the snapshot store on a preferences domain: defaults, the presence
// test, clamps, the eight writes, and snapshots saved, spoiled, replaced and resolved.
#include "persistence/settings_store.h"

#include "core/queue_options.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <fstream>
#include <limits>

#include "persistence/file_preferences_domain.h"
#include "persistence/linux_file_bookmarks.h"
#include "persistence/snapshot_codec.h"
#include "persistence/testing/fake_bookmarks.h"
#include "persistence/testing/memory_preferences.h"
#include "persistence/testing/temp_folder.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;

// Checks the settings store by planting raw values in an in-memory preferences domain, calling the
// store, and comparing what it loads or what the domain then holds. The fixture shares its domain
// and fake bookmarks with the store, so a test can spoil stored bytes, make bookmarks fail or
// count writes behind the store's back. The history tests add a second store on the same domain,
// whose clock they move by hand. The codec tests call the encoders and decoders without a store,
// and two tests run on real files in a temporary folder.
class SettingsStoreTest : public ::testing::Test {
 protected:
  std::shared_ptr<MemoryPreferencesDomain> defaults = std::make_shared<MemoryPreferencesDomain>();
  std::shared_ptr<FakeBookmarks> bookmarks = std::make_shared<FakeBookmarks>();
  // Must stay below defaults and bookmarks: members are initialised in declaration order, and this
  // one copies both pointers.
  SettingsStore store{defaults, bookmarks};

  std::string snapshotText() {
    const std::optional<Bytes> data = defaults->dataForKey("layoutSnapshot");
    return data ? std::string(data->begin(), data->end()) : "<none>";
  }
};

URL url(const char* path) { return URL::fileURL(path); }

TEST_F(SettingsStoreTest, EmptyDomainLoadsTheDefaults) {
  const AppSettings loaded = store.loadSettings();
  EXPECT_EQ(loaded, AppSettings{});
  // The comparison above would follow a default changed in AppSettings; these literal values would
  // not, so they pin what a new user gets.
  EXPECT_TRUE(loaded.fillGaps);
  EXPECT_FALSE(loaded.automaticallyArrange);
  EXPECT_FALSE(loaded.finderLayoutConfirmed);
  EXPECT_TRUE(loaded.arrangeMountedVolumes);
  EXPECT_EQ(loaded.gridSpacing, 112);
  EXPECT_EQ(loaded.columnSpacing, 130);
}

TEST_F(SettingsStoreTest, StoredFalseIsNotTakenForAMissingKey) {
  // Both of these keys default to true, so a load that took a stored false for an absent value
  // would turn them back on.
  defaults->setBool("fillGaps", false);
  defaults->setBool("arrangeMountedVolumes", false);
  // A string is accepted for a boolean key: "YES" reads as true, which differs from the default of
  // false and so proves that the stored value was used.
  defaults->setString("automaticallyArrange", "YES");
  const AppSettings loaded = store.loadSettings();
  EXPECT_FALSE(loaded.fillGaps);
  EXPECT_FALSE(loaded.arrangeMountedVolumes);
  EXPECT_TRUE(loaded.automaticallyArrange);
}

TEST_F(SettingsStoreTest, SpacingsAreRaisedToTheirMinimumsOnLoad) {
  struct Row {
    const char* name;
    std::function<void(PreferencesDomain&, std::string_view)> store;
    double grid;    // loaded from "gridSpacing"
    double column;  // loaded from "columnSpacing"
  };
  // Makes a writer for one number. The inner lambda copies v because it runs in the loop below,
  // long after this call has returned.
  const auto number = [](double v) {
    return [v](PreferencesDomain& d, std::string_view key) { d.setDouble(key, v); };
  };
  // 110 tells the two minimums apart: it is below 112 for the grid but above 100 for the columns,
  // so it loads as 112 and 110. NaN compares false with everything, so a clamp that relied on one
  // comparison could let it through. The bool and data rows give a column spacing of 100, not the
  // default 130: a value that is present but not usable as a spacing ends at the minimum, while a
  // missing key takes the default.
  const std::vector<Row> rows{
      {"50", number(50), 112, 100},
      {"110", number(110), 112, 110},
      {"500", number(500), 500, 500},
      {"NaN", number(std::numeric_limits<double>::quiet_NaN()), 112, 100},
      {"-inf", number(-std::numeric_limits<double>::infinity()), 112, 100},
      {"numeric string", [](PreferencesDomain& d, std::string_view k) { d.setString(k, "120"); },
       120, 120},
      {"bool", [](PreferencesDomain& d, std::string_view k) { d.setBool(k, true); }, 112, 100},
      {"data", [](PreferencesDomain& d, std::string_view k) { d.setData(k, {1}); }, 112, 100},
  };
  for (const Row& row : rows) {
    // A new domain for each row, so a value that failed to be stored cannot be hidden by the one
    // from the row before.
    auto domain = std::make_shared<MemoryPreferencesDomain>();
    row.store(*domain, "gridSpacing");
    row.store(*domain, "columnSpacing");
    const AppSettings loaded = SettingsStore(domain, bookmarks).loadSettings();
    EXPECT_EQ(loaded.gridSpacing, row.grid) << row.name;
    EXPECT_EQ(loaded.columnSpacing, row.column) << row.name;
  }
}

TEST_F(SettingsStoreTest, SavingWritesAllNineKeysInOrderUnchanged) {
  AppSettings settings;
  settings.fillGaps = false;
  settings.automaticallyArrange = true;
  settings.gridSpacing = 50;  // the controller clamps, the store does not
  settings.columnSpacing = 140.5;
  store.saveSettings(settings);
  // The order matters as well as the set, because a failed write stops the save and leaves the
  // later keys unwritten.
  EXPECT_EQ(defaults->writtenKeys(),
            (std::vector<std::string>{"sortKey", "flow", "displays", "fillGaps", "automaticallyArrange",
                                      "finderLayoutConfirmed", "arrangeMountedVolumes",
                                      "gridSpacing", "columnSpacing"}))
      << "empty lists that were never stored stay unwritten";
  // The sort key and the flow were not set above, so this shows that defaults are written out too.
  // The comparisons are on typed values: 50 must be stored as the double 50.0, although a load
  // would raise it to 112.
  EXPECT_EQ(*defaults->stored("sortKey"), PreferenceValue(std::string("dateAdded")));
  EXPECT_EQ(*defaults->stored("flow"), PreferenceValue(std::string("rightTopDownThenLeft")));
  EXPECT_EQ(*defaults->stored("fillGaps"), PreferenceValue(false));
  EXPECT_EQ(*defaults->stored("automaticallyArrange"), PreferenceValue(true));
  EXPECT_EQ(*defaults->stored("finderLayoutConfirmed"), PreferenceValue(false));
  EXPECT_EQ(*defaults->stored("arrangeMountedVolumes"), PreferenceValue(true));
  EXPECT_EQ(*defaults->stored("gridSpacing"), PreferenceValue(50.0));
  EXPECT_EQ(*defaults->stored("columnSpacing"), PreferenceValue(140.5));
}

TEST_F(SettingsStoreTest, PinnedItemsAndExcludedPatternsAreStoredAsListsAndReadBack) {
  AppSettings settings;
  // Quotes need escaping inside the JSON text, and the second name holds a character of three
  // UTF-8 bytes; both must come back byte for byte.
  settings.pinnedItems = {"a \"quoted\"", "\xE6\x8A\xA5.txt"};
  settings.excludedPatterns = {"*.tmp"};
  store.saveSettings(settings);
  EXPECT_EQ(defaults->stringForKey("excludedPatterns"), "[\"*.tmp\"]");
  EXPECT_EQ(store.loadSettings(), settings);
  // Emptied, a stored list is stored empty.
  settings.excludedPatterns.clear();
  store.saveSettings(settings);
  EXPECT_EQ(defaults->stringForKey("excludedPatterns"), "[]");
  EXPECT_EQ(store.loadSettings(), settings);
  // Text that is not JSON, a list holding a number, an object and empty text each load as an empty
  // list instead of failing the whole load.
  for (const char* spoiled : {"*.tmp", "[1]", "{}", ""}) {
    defaults->setString("excludedPatterns", spoiled);
    EXPECT_TRUE(store.loadSettings().excludedPatterns.empty()) << spoiled;
  }
}

TEST_F(SettingsStoreTest, EveryFlowIsStoredByItsNameAndReadBack) {
  // One store and domain serve the whole loop, so each save has to replace the name left by the
  // previous one.
  for (const QueueFlow flow : kAllQueueFlows) {
    AppSettings settings;
    settings.flow = flow;
    store.saveSettings(settings);
    EXPECT_EQ(defaults->stringForKey("flow"), std::string(flowName(flow)));
    EXPECT_EQ(store.loadSettings(), settings) << flowName(flow);
  }
}

TEST_F(SettingsStoreTest, AFlowNameInAnotherCaseOrWithSpacesReadsAsTheDefault) {
  // Names are matched exactly. The first two differ from a flow name only by a capital letter and
  // a leading space, so a lookup that ignored case or trimmed would return that flow instead of
  // the default.
  for (const char* stored : {"LeftTopDownThenRight", " leftTopDownThenRight", "", "rightTop"}) {
    defaults->setString("flow", stored);
    EXPECT_EQ(store.loadSettings().flow, QueueFlow::rightTopDownThenLeft) << stored;
  }
  // A value of another type under the key is treated like an unknown name.
  defaults->setBool("flow", true);
  EXPECT_EQ(store.loadSettings().flow, QueueFlow::rightTopDownThenLeft);
}

TEST_F(SettingsStoreTest, EveryOrderIsStoredByItsNameAndReadBack) {
  for (const SortKey key : kAllSortKeys) {
    AppSettings settings;
    settings.sortKey = key;
    store.saveSettings(settings);
    EXPECT_EQ(defaults->stringForKey("sortKey"), std::string(sortKeyName(key)));
    EXPECT_EQ(store.loadSettings(), settings) << sortKeyName(key);
  }
}

TEST_F(SettingsStoreTest, AnUnknownStoredSortKeyLoadsAsDateAddedAndIsWrittenBack) {
  defaults->setString("sortKey", "colour");
  defaults->setString("flow", "leftToRight");
  const AppSettings loaded = store.loadSettings();
  EXPECT_EQ(loaded.sortKey, SortKey::dateAdded);
  EXPECT_EQ(loaded.flow, QueueFlow::rightTopDownThenLeft);
  // Loading does not touch the stored names; it is this save that overwrites them, after which the
  // unknown ones are gone.
  store.saveSettings(loaded);
  EXPECT_EQ(defaults->stringForKey("sortKey"), "dateAdded");
  EXPECT_EQ(defaults->stringForKey("flow"), "rightTopDownThenLeft");
}

TEST(SettingsStoreFileTest, SettingsSurviveARestart) {
  TempFolder folder;
  // The test creates no "tessary" folder under the temporary one, so the first save also covers a
  // preferences file whose folder is not there yet.
  const fs::path file = folder / "tessary" / "org.tessary.Tessary.json";
  AppSettings settings;
  settings.fillGaps = false;
  settings.finderLayoutConfirmed = true;
  settings.arrangeMountedVolumes = false;
  // Both spacings are at or above their minimums (112 and 100). A smaller one would be raised on
  // load and the comparison below would fail.
  settings.gridSpacing = 120.75;
  settings.columnSpacing = 100;
  auto bookmarks = std::make_shared<FakeBookmarks>();
  // The store and its domain are temporaries that are gone at the end of this statement. The next
  // one opens the file with a new domain, so the values can come only from disk.
  SettingsStore(std::make_shared<FilePreferencesDomain>(file), bookmarks).saveSettings(settings);
  EXPECT_EQ(SettingsStore(std::make_shared<FilePreferencesDomain>(file), bookmarks).loadSettings(),
            settings);
}

TEST_F(SettingsStoreTest, NoSnapshotBeforeTheFirstSave) {
  EXPECT_EQ(store.loadSnapshot(), std::nullopt);
  // The text would decode to an empty snapshot if it were read, so getting none shows that the
  // type of the value is checked first.
  defaults->setString("layoutSnapshot", "[]");  // not a data value
  EXPECT_EQ(store.loadSnapshot(), std::nullopt);
}

TEST_F(SettingsStoreTest, EmptyMapIsASnapshotOfItsOwn) {
  // A snapshot with an item comes first, so that an empty save which was skipped would leave it
  // behind and be noticed.
  store.saveSnapshot({{url("/d/a"), {1, 2}}});
  store.saveSnapshot({});
  EXPECT_EQ(snapshotText(), "[]");
  EXPECT_EQ(store.loadSnapshot(), PositionMap{});
}

TEST_F(SettingsStoreTest, SnapshotRoundTripsAndOnlyTheLastSaveLoads) {
  store.saveSnapshot({{url("/d/a"), {1, 2}}, {url("/d/b/"), {3.5, -1}}});
  // "/d/a" is in both saves at different positions and "/d/b/" only in the first, so merging the
  // two, or keeping the older position, would show.
  const PositionMap second{{url("/d/c"), {1290, 50}}, {url("/d/a"), {-1, -1}}};
  store.saveSnapshot(second);
  EXPECT_EQ(store.loadSnapshot(), second);
}

TEST_F(SettingsStoreTest, ItemsComeBackThroughTheirBookmarksOrUnderTheirStoredURL) {
  // Bookmarks are made while saving, so this error has to be set before the save; the move and the
  // unresolvable item below act on loading and are set after it.
  bookmarks->creationErrors[url("/d/unbookmarked")] = EACCES;
  store.saveSnapshot({{url("/d/moved"), {1, 1}},
                      {url("/d/unbookmarked"), {2, 2}},
                      {url("/d/unresolvable"), {3, 3}}});
  // The record whose bookmark could not be made has no "bookmarkData".
  const std::string text = snapshotText();
  int bookmarked = 0;
  // Counts the records that have a bookmark by the name of the member. Searching again from at + 1
  // steps past the hit, without which the loop would find the same one for ever.
  for (std::size_t at = text.find("bookmarkData"); at != std::string::npos;
       at = text.find("bookmarkData", at + 1)) {
    ++bookmarked;
  }
  EXPECT_EQ(bookmarked, 2) << text;
  bookmarks->movedTo.insert_or_assign(url("/d/moved"), url("/d/new name"));
  bookmarks->unresolvable.insert(url("/d/unresolvable"));
  EXPECT_EQ(store.loadSnapshot(), (PositionMap{{url("/d/new name"), {1, 1}},
                                               {url("/d/unbookmarked"), {2, 2}},
                                               {url("/d/unresolvable"), {3, 3}}}));
}

TEST_F(SettingsStoreTest, ABookmarkedRecordWinsOverOneThatFellBackToTheSameURL) {
  store.saveSnapshot({{url("/d/a"), {1, 1}}});
  const std::string first = snapshotText();
  // A second record without bookmark names the URL that the first one's bookmark leads to.
  bookmarks->movedTo.insert_or_assign(url("/d/a"), url("/d/b"));
  // substr(1) drops the opening bracket of the saved text, so the new record can go in front of
  // it. Being first, it would win with {9, 9} if order alone decided; the bookmark must outrank it
  // and give {1, 1}.
  const std::string text = R"([{"absoluteURL":"file:///d/b","x":9,"y":9},)" + first.substr(1);
  defaults->setData("layoutSnapshot", Bytes(text.begin(), text.end()));
  EXPECT_EQ(store.loadSnapshot(), (PositionMap{{url("/d/b"), {1, 1}}}));
}

TEST_F(SettingsStoreTest, SpoiledSnapshotLoadsAsNoneAndTheNextSaveReplacesIt) {
  // The first text is cut off. The second is valid JSON with a complete first record and a second
  // one lacking "y": one bad record refuses the whole snapshot, so no partial layout is ever
  // loaded.
  for (std::string_view spoiled : {std::string_view("[{\"absoluteURL\":"),
                                   std::string_view(R"([{"absoluteURL":"file:///a","x":1,"y":2},)"
                                                    R"({"absoluteURL":"file:///b","x":1}])")}) {
    defaults->setData("layoutSnapshot", Bytes(spoiled.begin(), spoiled.end()));
    EXPECT_EQ(store.loadSnapshot(), std::nullopt) << spoiled;
    store.saveSnapshot({{url("/d/a"), {5, 6}}});
    EXPECT_EQ(store.loadSnapshot(), (PositionMap{{url("/d/a"), {5, 6}}}));
  }
}

TEST_F(SettingsStoreTest, NonFiniteCoordinateStoresNothingAndKeepsThePreviousSnapshot) {
  const PositionMap previous{{url("/d/a"), {5, 6}}};
  store.saveSnapshot(previous);
  // Counting writes is stricter than comparing the snapshot: it also shows that the history was
  // not written for a layout that cannot be encoded.
  const std::size_t writes = defaults->writtenKeys().size();
  // The first item is fine and only the second is not, so this also rules out storing the items
  // that can be stored.
  store.saveSnapshot({{url("/d/a"), {1, 1}},
                      {url("/d/b"), {std::numeric_limits<double>::quiet_NaN(), 1}}});
  store.saveSnapshot({{url("/d/c"), {1, std::numeric_limits<double>::infinity()}}});
  EXPECT_EQ(defaults->writtenKeys().size(), writes);
  EXPECT_EQ(store.loadSnapshot(), previous);
}

TEST_F(SettingsStoreTest, ARevertPutsBackTheStoredBytesTheLastSaveReplacedOnce) {
  // Stored by hand, in a spelling the encoder would not write: the revert gives back exactly
  // these bytes, not a new encoding of what they hold.
  const std::string stored = R"([ {"absoluteURL": "file:///d/a", "x": 1, "y": 2} ])";
  // A new encoding would have no spaces and would write the coordinates as 1.0 and 2.0, so
  // equality with this text proves that the bytes themselves were kept.
  defaults->setData("layoutSnapshot", Bytes(stored.begin(), stored.end()));
  store.saveSnapshot({{url("/d/a"), {9, 9}}});
  store.revertLastSave();
  EXPECT_EQ(snapshotText(), stored);
  // Nothing saved since: a second revert changes nothing.
  store.saveSnapshot({});
  store.revertLastSave();
  store.revertLastSave();
  EXPECT_EQ(snapshotText(), stored);
}

TEST_F(SettingsStoreTest, ARevertOfTheFirstSaveLeavesAnEmptySnapshot) {
  // With no save before it there is nothing to put back, and the domain must stay without a
  // snapshot.
  store.revertLastSave();
  EXPECT_EQ(store.loadSnapshot(), std::nullopt);
  store.saveSnapshot({{url("/d/a"), {9, 9}}});
  store.revertLastSave();
  // The first save replaced no value, yet the revert leaves an empty map and not "none": the
  // snapshot key still holds a snapshot afterwards, one without items.
  EXPECT_EQ(store.loadSnapshot(), PositionMap{});
}

// Saves whose times come from a clock the test sets.
class LayoutHistoryTest : public SettingsStoreTest {
 protected:
  double clock = 1'766'000'000;
  // The lambda reads clock at each save, so changing the member between saves changes the recorded
  // time. The inherited store works on the same domain but with the real clock, so these tests
  // save through timed.
  SettingsStore timed{defaults, bookmarks, [this] { return Date{clock}; }};

  // Save number i, counted from 0, is recorded 60 * (i + 1) seconds after the start when this is
  // the first call, with i % 3 + 1 icons whose x is i. Time, size and position therefore each help
  // to tell which save an entry came from: i = 3 gives 240 seconds, one icon and x = 3. A later
  // call goes on from the clock's last value.
  void saveLayouts(int count) {
    for (int i = 0; i < count; ++i) {
      clock += 60;
      PositionMap layout;
      for (int icon = 0; icon <= i % 3; ++icon) {
        layout.emplace(url(("/d/" + std::to_string(icon)).c_str()), Point{double(i), 1});
      }
      timed.saveSnapshot(layout);
    }
  }
};

TEST_F(LayoutHistoryTest, KeepsTheLastTwentyNewestFirstWithTheirTimesAndSizes) {
  // The saves are i = 0 to 22 and twenty are kept, which leaves i = 3 to 22. The oldest one kept
  // is thus the fourth save.
  saveLayouts(23);
  const std::vector<LayoutHistoryEntry> history = timed.layoutHistory();
  ASSERT_EQ(history.size(), kLayoutHistoryLength);
  // The 23rd save (i = 22) first; the first three saves are gone.
  EXPECT_EQ(history.front(), (LayoutHistoryEntry{Date{1'766'000'000 + 23 * 60.0}, 22 % 3 + 1}));
  EXPECT_EQ(history.back(), (LayoutHistoryEntry{Date{1'766'000'000 + 4 * 60.0}, 3 % 3 + 1}));
  EXPECT_EQ(timed.loadLayout(1), timed.loadSnapshot());
  EXPECT_EQ(timed.loadLayout(20), (PositionMap{{url("/d/0"), {3, 1}}}));
  // The two numbers just outside the valid range of 1 to 20. The exception must carry the number
  // asked for and also how many layouts are held.
  for (const std::size_t number : {std::size_t{0}, std::size_t{21}}) {
    try {
      timed.loadLayout(number);
      ADD_FAILURE() << "layout " << number << " loaded";
    } catch (const NoSuchLayout& error) {
      EXPECT_EQ(error, (NoSuchLayout{number, kLayoutHistoryLength}));
    }
  }
}

TEST_F(LayoutHistoryTest, AnEmptyHistoryHoldsNoLayoutOne) {
  EXPECT_EQ(timed.layoutHistory(), std::vector<LayoutHistoryEntry>{});
  try {
    timed.loadLayout(1);
    ADD_FAILURE() << "layout 1 loaded";
  } catch (const NoSuchLayout& error) {
    EXPECT_EQ(error, (NoSuchLayout{1, 0}));
  }
}

TEST_F(LayoutHistoryTest, TheSnapshotStaysTheLatestInItsOwnFormat) {
  saveLayouts(5);
  // Decodes the raw text directly, so the snapshot key must hold a plain array of records and not
  // the history's objects with a time.
  const std::optional<std::vector<StoredSnapshotPosition>> records =
      decodeSnapshot(snapshotText());
  ASSERT_TRUE(records);
  // The last save has i = 4 and so 4 % 3 + 1 = 2 icons, which is also 5 % 3; their x is 4.
  ASSERT_EQ(records->size(), 5 % 3u);
  EXPECT_EQ(records->front().x, 4);
}

TEST_F(LayoutHistoryTest, ARevertTakesTheNewestLayoutOffTheHistoryToo) {
  saveLayouts(3);
  clock += 60;
  timed.saveSnapshot({{url("/d/x"), {7, 7}}});
  ASSERT_EQ(timed.layoutHistory().size(), 4u);
  timed.revertLastSave();
  EXPECT_EQ(timed.layoutHistory().size(), 3u);
  // Shows that snapshot and history went back together: if only one had, the newest layout and the
  // snapshot would differ.
  EXPECT_EQ(timed.loadLayout(1), timed.loadSnapshot());
  EXPECT_EQ(timed.layoutHistory().front().time, (Date{1'766'000'000 + 3 * 60.0}));
}

TEST_F(LayoutHistoryTest, ASnapshotFromBeforeTheHistoryIsItsFirstLayoutWithoutATime) {
  const std::string earlier = R"([{"absoluteURL":"file:///d/old","x":1.0,"y":2.0}])";
  defaults->setData("layoutSnapshot", Bytes(earlier.begin(), earlier.end()));
  // No history is stored yet; the list is made up from the snapshot alone, and its time is
  // unknown.
  EXPECT_EQ(timed.layoutHistory(), (std::vector<LayoutHistoryEntry>{{std::nullopt, 1}}));
  // This save has to carry the older snapshot into the new history before replacing it, or its
  // positions would be lost.
  timed.saveSnapshot({{url("/d/new"), {3, 4}}});
  const std::vector<LayoutHistoryEntry> history = timed.layoutHistory();
  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(history[0].time, Date{clock});
  EXPECT_EQ(history[1], (LayoutHistoryEntry{std::nullopt, 1}));
  EXPECT_EQ(timed.loadLayout(2), (PositionMap{{url("/d/old"), {1, 2}}}));
  // A spoiled history starts over from the snapshot.
  defaults->setData("layoutHistory", Bytes{'x'});
  // The one icon is now that of "/d/new". Its time was kept in the history and not in the
  // snapshot, so it is lost with the spoiled value.
  EXPECT_EQ(timed.layoutHistory(), (std::vector<LayoutHistoryEntry>{{std::nullopt, 1}}));
}

TEST(LayoutHistoryCodecTest, RoundTripsAndRefusesWhatIsNotAHistory) {
  const std::vector<StoredLayout> layouts = {
      {Date{1766000000.5}, {{std::nullopt, URL::fileURL("/d/a"), 1, 2}}},
      {std::nullopt, {}},
  };
  const std::optional<std::string> text = encodeLayoutHistory(layouts);
  ASSERT_TRUE(text);
  EXPECT_EQ(decodeLayoutHistory(*text), layouts);
  // A refusal covers the whole text: here a missing layout, a layout that is an object or a time
  // that is a string each give nothing, as do other shapes and broken JSON.
  for (const char* refused : {"{}", "[1]", R"([{"time":1}])", R"([{"layout":{}}])",
                              R"([{"layout":[],"time":"now"}])", "[", ""}) {
    EXPECT_EQ(decodeLayoutHistory(refused), std::nullopt) << refused;
  }
  // An absent time is accepted and means the same as the null the encoder writes.
  EXPECT_EQ(decodeLayoutHistory(R"([{"layout":[]}])"),
            (std::vector<StoredLayout>{{std::nullopt, {}}}));
  EXPECT_EQ(encodeLayoutHistory({{Date{std::numeric_limits<double>::infinity()}, {}}}),
            std::nullopt);
}

TEST_F(SettingsStoreTest, EachGeometryKeepsItsLastLayoutAndTheLastSixGeometriesAreKept) {
  EXPECT_EQ(store.lastArrangedGeometry(), std::nullopt);
  EXPECT_EQ(store.geometryLayout("1920x1080+0+0"), std::nullopt);
  const PositionMap docked = {{url("/d/a"), {1840, 105}}, {url("/d/b"), {1840, 217}}};
  const PositionMap undocked = {{url("/d/a"), {1200, 105}}};
  store.saveGeometryLayout("1920x1080+0+0", docked);
  store.saveGeometryLayout("1280x800+0+0", undocked);
  EXPECT_EQ(store.lastArrangedGeometry(), "1280x800+0+0");
  EXPECT_EQ(store.geometryLayout("1920x1080+0+0"), docked);
  EXPECT_EQ(store.geometryLayout("1280x800+0+0"), undocked);

  // Arranging the same geometry again replaces its layout and makes it the last one.
  const PositionMap later = {{url("/d/c"), {1840, 105}}};
  // The kept order was 1280x800, 1920x1080. Saving the second again must move it to the front
  // without leaving its old entry behind.
  store.saveGeometryLayout("1920x1080+0+0", later);
  EXPECT_EQ(store.lastArrangedGeometry(), "1920x1080+0+0");
  EXPECT_EQ(store.geometryLayout("1920x1080+0+0"), later);

  // Six more geometries push the two first ones out.
  for (int width = 1; width <= 6; ++width) {
    store.saveGeometryLayout(std::to_string(width) + "x1+0+0", {});
  }
  EXPECT_EQ(store.lastArrangedGeometry(), "6x1+0+0");
  // The oldest of the six is still held, and its empty layout comes back as an empty map, distinct
  // from the nothing of a geometry that was pushed out.
  EXPECT_EQ(store.geometryLayout("1x1+0+0"), PositionMap{});
  EXPECT_EQ(store.geometryLayout("1920x1080+0+0"), std::nullopt);
  EXPECT_EQ(store.geometryLayout("1280x800+0+0"), std::nullopt);
}

TEST_F(SettingsStoreTest, TheSameLayoutOnTheSameGeometryIsNotWrittenAgain) {
  const PositionMap layout = {{url("/d/a"), {1840, 105}}};
  store.saveGeometryLayout("1920x1080+0+0", layout);
  const std::size_t writes = defaults->writtenKeys().size();
  store.saveGeometryLayout("1920x1080+0+0", layout);
  EXPECT_EQ(defaults->writtenKeys().size(), writes);
  store.saveGeometryLayout("1920x1080+0+0", {{url("/d/a"), {1840, 217}}});
  // Exactly one more: a changed layout is stored by a single write of one key.
  EXPECT_EQ(defaults->writtenKeys().size(), writes + 1);
}

TEST_F(SettingsStoreTest, SpoiledOrUnwritableGeometryLayoutsNeverFail) {
  defaults->setData("geometryLayouts", Bytes{'x'});
  EXPECT_EQ(store.lastArrangedGeometry(), std::nullopt);
  EXPECT_EQ(store.geometryLayout("1920x1080+0+0"), std::nullopt);
  // The next layout starts over.
  store.saveGeometryLayout("1920x1080+0+0", {{url("/d/a"), {1, 2}}});
  EXPECT_EQ(store.geometryLayout("1920x1080+0+0"), (PositionMap{{url("/d/a"), {1, 2}}}));
  // A coordinate with no form in the text, or a domain that cannot write, leaves it so.
  store.saveGeometryLayout("1280x800+0+0",
                           {{url("/d/a"), {std::numeric_limits<double>::infinity(), 2}}});
  // The infinite coordinate above is stopped by the encoder; this error makes the domain itself
  // refuse a layout that encodes well. Neither may reach the caller or alter what is stored.
  defaults->writeError = EACCES;
  store.saveGeometryLayout("1280x800+0+0", {{url("/d/a"), {3, 4}}});
  defaults->writeError.reset();
  EXPECT_EQ(store.lastArrangedGeometry(), "1920x1080+0+0");
  EXPECT_EQ(store.geometryLayout("1280x800+0+0"), std::nullopt);
}

TEST(GeometryLayoutsCodecTest, RoundTripsAndRefusesWhatIsNotALayoutPerGeometry) {
  const std::vector<StoredGeometryLayout> layouts = {
      {"1920x1080+0+0", {{Bytes{1, 2}, URL::fileURL("/d/a"), 1840, 105.5}}},
      {"1280x800-1280+0", {}},
  };
  const std::optional<std::string> text = encodeGeometryLayouts(layouts);
  ASSERT_TRUE(text);
  EXPECT_EQ(decodeGeometryLayouts(*text), layouts);
  EXPECT_EQ(decodeGeometryLayouts("[]"), std::vector<StoredGeometryLayout>{});
  for (const char* refused :
       {"{}", "[1]", R"([{"layout":[]}])", R"([{"geometry":"1x1+0+0"}])",
        R"([{"geometry":7,"layout":[]}])", R"([{"geometry":"1x1+0+0","layout":{}}])",
        R"([{"geometry":"1x1+0+0","layout":[{"x":1}]}])",
        R"([{"geometry":"\u00e9cran","layout":[]}])", "[", ""}) {
    EXPECT_EQ(decodeGeometryLayouts(refused), std::nullopt) << refused;
  }
  // The literal is split because a hex escape takes every hex digit that follows: joined, the c of
  // "cran" would become part of \xa9.
  EXPECT_EQ(encodeGeometryLayouts({{"\xc3\xa9" "cran", {}}}), std::nullopt);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(encodeGeometryLayouts({{"1x1+0+0", {{std::nullopt, URL::fileURL("/d/a"), nan, 1}}}}),
            std::nullopt);
}

TEST(SnapshotFileTest, AMovedItemComesBackUnderItsNewURL) {
  TempFolder folder;
  const fs::path desktop = folder / "Desktop";
  fs::create_directories(desktop / "Projects");
  // The stream is a temporary, so the file is written and closed here, before the save makes a
  // bookmark of it.
  std::ofstream(desktop / "report.txt") << "x";
  SettingsStore store(std::make_shared<FilePreferencesDomain>(folder / "config" / "prefs.json"),
                      std::make_shared<LinuxFileBookmarks>(desktop));
  const URL report = URL::fileURL((desktop / "report.txt").string());
  const URL projects = URL::fileURL((desktop / "Projects").string(), true);
  const URL missing = URL::fileURL((desktop / "never there.txt").string());
  store.saveSnapshot({{report, {1290, 50}}, {projects, {1290, 162}}, {missing, {1160, 50}}});

  fs::rename(desktop / "report.txt", desktop / "report final.txt");
  // The folder is empty, so remove is enough. Its bookmark then leads nowhere and the item falls
  // back to its stored URL, as does the file that never existed; only the renamed file comes back
  // under another name.
  fs::remove(desktop / "Projects");
  EXPECT_EQ(store.loadSnapshot(),
            (PositionMap{{URL::fileURL((desktop / "report final.txt").string()), {1290, 50}},
                         {projects, {1290, 162}},
                         {missing, {1160, 50}}}));
}

}  // namespace
}  // namespace tessary
