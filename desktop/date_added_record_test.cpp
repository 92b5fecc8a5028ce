// Tests of the date-added record: the queue dates of entries that arrive, are edited, renamed
// or removed, across record instances and with a broken record file; and the file's codec.
#include "desktop/date_added_record.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "desktop/desktop_inventory.h"
#include "desktop/folder_listing.h"
#include "desktop/small_file.h"
#include "desktop/testing/temporary_directory.h"
#include "desktop/url_resource_reader.h"

namespace tessary {
namespace {

using testing::TemporaryDirectory;

Date coarseNow() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return Date{static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9};
}

ino_t inodeOf(const std::filesystem::path& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0);
  return status.st_ino;
}

class DateAddedRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    desktop = temp.makeDirectory("Desktop");
    downloads = temp.makeDirectory("Downloads");
    recordFile = temp.path() / "state/tessary/date-added.json";
    record = std::make_shared<DateAddedRecord>(recordFile);
  }

  // One inventory pass over the Desktop folder with a fresh reader, as an arrangement runs
  // it: name -> (dateAdded, creationDate).
  std::map<std::string, DesktopItem> pass() {
    const URL folder = URL::fileURL(desktop.string(), true);
    DesktopInventory inventory{[folder] { return listFolderEntries(folder); },
                               std::make_shared<URLResourceReader>(record),
                               [] { return std::vector<URL>{}; }, folder};
    std::map<std::string, DesktopItem> items;
    for (DesktopItem& item : inventory.loadItems()) {
      EXPECT_TRUE(item.dateAdded.has_value()) << item.url.absoluteString();
      items.emplace(item.url.lastPathComponent(), std::move(item));
    }
    return items;
  }

  Date dateOf(const std::string& name) {
    const auto items = pass();
    const auto it = items.find(name);
    EXPECT_NE(it, items.end()) << name;
    return it == items.end() ? Date{} : *it->second.dateAdded;
  }

  void arrived(const std::string& name, Date when) {
    record->entryArrived((desktop / name).string(), when);
  }

  TemporaryDirectory temp;
  std::filesystem::path desktop;
  std::filesystem::path downloads;
  std::filesystem::path recordFile;
  std::shared_ptr<DateAddedRecord> record;
};

TEST_F(DateAddedRecordTest, AnOldFileMovedInJoinsTheEndOfTheQueue) {
  temp.write("Downloads/last-year.pdf", "old");  // born before everything on the Desktop
  temp.write("Desktop/a.txt");
  temp.write("Desktop/b.txt");
  const auto before = pass();
  const Date a = *before.at("a.txt").dateAdded;
  const Date b = *before.at("b.txt").dateAdded;

  // Moved in while nothing watched the folder: the rename's status-change time.
  const Date renameTime = coarseNow();
  std::filesystem::rename(downloads / "last-year.pdf", desktop / "last-year.pdf");
  const auto after = pass();
  const DesktopItem& moved = after.at("last-year.pdf");
  EXPECT_GE(*moved.dateAdded, renameTime);
  EXPECT_GE(*moved.dateAdded, a);
  EXPECT_GE(*moved.dateAdded, b);
  if (moved.creationDate && before.at("a.txt").creationDate) {
    EXPECT_LE(*moved.creationDate, *before.at("a.txt").creationDate);  // yet born earlier
  }
  EXPECT_EQ(after.at("a.txt").dateAdded, a);
  EXPECT_EQ(after.at("b.txt").dateAdded, b);

  // Moved in while the monitor watched: the time of the event.
  temp.write("Downloads/older.pdf", "old");
  std::filesystem::rename(downloads / "older.pdf", desktop / "older.pdf");
  const Date event{moved.dateAdded->secondsSince1970 + 60};
  arrived("older.pdf", event);
  EXPECT_EQ(dateOf("older.pdf"), event);
}

TEST_F(DateAddedRecordTest, EditingOrRenamingAFileKeepsItsDate) {
  temp.write("Desktop/report.txt", "v1");
  arrived("report.txt", Date{1000});  // long before the file's own status-change time

  std::ofstream(desktop / "report.txt", std::ios::app) << "v2";
  std::filesystem::permissions(desktop / "report.txt", std::filesystem::perms::owner_all);
  EXPECT_EQ(dateOf("report.txt"), Date{1000});

  std::filesystem::rename(desktop / "report.txt", desktop / "report-final.txt");
  EXPECT_EQ(dateOf("report-final.txt"), Date{1000});
  EXPECT_EQ(record->size(), 1u);
}

TEST_F(DateAddedRecordTest, KeepsDatesAcrossInstancesAndWritesOnlyChanges) {
  temp.write("Desktop/a.txt");
  temp.write("Desktop/b.txt");
  arrived("a.txt", Date{1000});
  const Date b = dateOf("b.txt");
  ASSERT_TRUE(std::filesystem::exists(recordFile));
  const ino_t written = inodeOf(recordFile);

  record = std::make_shared<DateAddedRecord>(recordFile);
  EXPECT_EQ(dateOf("a.txt"), Date{1000});
  EXPECT_EQ(dateOf("b.txt"), b);
  EXPECT_EQ(inodeOf(recordFile), written);  // nothing changed: the file was not replaced
}

TEST_F(DateAddedRecordTest, DropsTheEntriesThatAreGone) {
  temp.write("Desktop/a.txt");
  temp.write("Desktop/b.txt");
  arrived("a.txt", Date{1000});
  arrived("b.txt", Date{2000});
  pass();
  std::filesystem::remove(desktop / "b.txt");
  pass();
  EXPECT_EQ(record->size(), 1u);

  DateAddedRecord reread(recordFile);
  EXPECT_EQ(reread.size(), 1u);
  EXPECT_EQ(reread.recordedDate(statEntry((desktop / "a.txt").string()).identity), Date{1000});
}

TEST_F(DateAddedRecordTest, AnArrivalDuringAPassSurvivesThatPassOnly) {
  temp.write("Desktop/a.txt");
  temp.write("Desktop/new.txt");
  URLResourceReader reader(record);
  reader.resourceValues(URL::fileURL((desktop / "a.txt").string()));  // listed before new.txt
  arrived("new.txt", Date{5000});
  reader.finishPass();
  const EntryIdentity fresh = statEntry((desktop / "new.txt").string()).identity;
  EXPECT_EQ(record->recordedDate(fresh), Date{5000});

  reader.resourceValues(URL::fileURL((desktop / "a.txt").string()));
  reader.finishPass();  // a full pass that did not meet it
  EXPECT_EQ(record->recordedDate(fresh), std::nullopt);
}

TEST_F(DateAddedRecordTest, ABrokenRecordFileNeverFailsTheInventory) {
  temp.write("Desktop/a.txt");
  temp.write("state/tessary/date-added.json", "{\"version\":1,\"entries\":[{\"dev");
  record = std::make_shared<DateAddedRecord>(recordFile);
  EXPECT_EQ(dateOf("a.txt"), statEntry((desktop / "a.txt").string()).statusChange);
  const std::optional<std::string> text = readSmallRegularFile(recordFile, 1 << 20);
  ASSERT_TRUE(text.has_value());
  EXPECT_TRUE(decodeDateAddedRecord(*text).has_value());  // replaced by a sound one

  // A record that cannot be written at all (its folder is a file) still gives dates.
  temp.write("blocker", "");
  record = std::make_shared<DateAddedRecord>(temp.path() / "blocker/date-added.json");
  arrived("a.txt", Date{1000});
  EXPECT_EQ(dateOf("a.txt"), Date{1000});
}

TEST_F(DateAddedRecordTest, AnArrivalOfAnEntryAlreadyGoneIsIgnored) {
  arrived("never-there.txt", Date{1000});
  EXPECT_EQ(record->size(), 0u);
  EXPECT_FALSE(std::filesystem::exists(recordFile));
}

TEST(DateAddedRecordCodecTest, RoundTripsEveryIdentityExactly) {
  DateAddedEntries entries;
  entries[EntryIdentity{2049, 12, FileTimestamp{1700000000, 999999999}}] = Date{1700000000.25};
  entries[EntryIdentity{~0ULL, ~0ULL, FileTimestamp{-5, 0}}] = Date{-1.5};
  entries[EntryIdentity{7, 8, std::nullopt}] = Date{0.1 + 0.2};
  const std::optional<DateAddedEntries> decoded =
      decodeDateAddedRecord(encodeDateAddedRecord(entries));
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(*decoded, entries);
}

TEST(DateAddedRecordCodecTest, RejectsMalformedRecords) {
  const char* const malformed[] = {
      "",
      "not json",
      "[]",
      R"({"entries":[]})",
      R"({"version":2,"entries":[]})",
      R"({"version":1,"entries":{}})",
      R"({"version":1,"entries":[7]})",
      R"({"version":1,"entries":[{"inode":1,"added":1}]})",
      R"({"version":1,"entries":[{"device":-1,"inode":1,"added":1}]})",
      R"({"version":1,"entries":[{"device":1,"inode":1.5,"added":1}]})",
      R"({"version":1,"entries":[{"device":1,"inode":1}]})",
      R"({"version":1,"entries":[{"device":1,"inode":1,"added":"x"}]})",
      R"({"version":1,"entries":[{"device":1,"inode":1,"added":1,"birth":[1]}]})",
      R"({"version":1,"entries":[{"device":1,"inode":1,"added":1,"birth":[1,1000000000]}]})",
      R"({"version":1,"entries":[{"device":1,"inode":1,"added":1,"birth":[18446744073709551615,0]}]})",
  };
  for (const char* text : malformed) {
    EXPECT_EQ(decodeDateAddedRecord(text), std::nullopt) << text;
  }
}

TEST(DateAddedRecordCodecTest, DefaultFileIsUnderTheStateHome) {
  EXPECT_EQ(defaultDateAddedRecordFile("/state", "/home/a"),
            std::filesystem::path("/state/tessary/date-added.json"));
  EXPECT_EQ(defaultDateAddedRecordFile(nullptr, "/home/a"),
            std::filesystem::path("/home/a/.local/state/tessary/date-added.json"));
  EXPECT_EQ(defaultDateAddedRecordFile("relative", "/home/a"),
            std::filesystem::path("/home/a/.local/state/tessary/date-added.json"));
}

}  // namespace
}  // namespace tessary
