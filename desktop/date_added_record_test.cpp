// Tests of the date-added record: the queue dates of entries that arrive, are edited, renamed
// or removed, across record instances, across processes and with a broken database; and the
// import of the record files of earlier versions.
#include "desktop/date_added_record.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/testing/memory_log.h"
#include "desktop/desktop_inventory.h"
#include "desktop/folder_listing.h"
#include "desktop/testing/unusable_state_paths.h"
#include "base/testing/temporary_directory.h"
#include "desktop/url_resource_reader.h"

namespace tessary {
namespace {

using testing::TemporaryDirectory;

Date coarseNow() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return Date{static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9};
}

class DateAddedRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    desktop = temp.makeDirectory("Desktop");
    downloads = temp.makeDirectory("Downloads");
    recordFile = temp.path() / "state/tessary/date-added.db";
    importFile = temp.path() / "state/tessary/date-added.json";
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

  // Removes the database, so that the next record makes it afresh.
  void removeDatabase() {
    for (const char* suffix : {"", "-wal", "-shm"}) {
      std::filesystem::remove(recordFile.string() + suffix);
    }
  }

  TemporaryDirectory temp;
  std::filesystem::path desktop;
  std::filesystem::path downloads;
  std::filesystem::path recordFile;
  std::filesystem::path importFile;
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

// How a program saves by writing a temporary file and renaming it over the original.
enum class Replacement {
  unwatched,        // nothing reported the temporary file
  reported,         // the monitor reported the temporary file's creation
  fromAnotherFolder,  // written elsewhere, moved over the original: reported as an arrival
  whileNotRunning,  // the record was read back from its file before the next pass
};

TEST_F(DateAddedRecordTest, SavingByReplacementKeepsThePlaceInTheQueue) {
  for (const Replacement how : {Replacement::unwatched, Replacement::reported,
                                Replacement::fromAnotherFolder, Replacement::whileNotRunning}) {
    SCOPED_TRACE(static_cast<int>(how));
    const std::string tag = std::to_string(static_cast<int>(how));
    const std::string original = "old" + tag + ".txt";
    const std::string later = "new" + tag + ".txt";
    temp.write("Desktop/" + original, "v1");
    temp.write("Desktop/" + later);
    arrived(original, Date{1000});
    arrived(later, Date{2000});
    pass();

    for (int save = 0; save < 2; ++save) {  // each save leaves a new file behind the name
      const std::filesystem::path temporary =
          how == Replacement::fromAnotherFolder ? downloads / "save.tmp"
                                                : desktop / ("." + original + ".swp");
      temp.write(temporary.lexically_relative(temp.path()), "v2");
      if (how == Replacement::reported) arrived(temporary.filename(), Date{3000});
      std::filesystem::rename(temporary, desktop / original);
      if (how == Replacement::fromAnotherFolder) arrived(original, Date{3000});
      if (how == Replacement::whileNotRunning) {
        record = std::make_shared<DateAddedRecord>(recordFile);
      }
      const auto items = pass();
      EXPECT_EQ(items.at(original).dateAdded, Date{1000});
      EXPECT_EQ(items.at(later).dateAdded, Date{2000});
    }
  }
  EXPECT_EQ(record->size(), 8u);  // the replaced files are gone from the record

  // A new file under a new name still joins the end of the queue.
  const Date created = coarseNow();
  temp.write("Desktop/fresh.txt");
  EXPECT_GE(dateOf("fresh.txt"), created);
}

TEST_F(DateAddedRecordTest, RenamesSwapsAndHardLinksKeepEachDate) {
  temp.write("Desktop/a.txt");
  temp.write("Desktop/b.txt");
  arrived("a.txt", Date{1000});
  arrived("b.txt", Date{2000});
  pass();

  // Onto a free name.
  std::filesystem::rename(desktop / "a.txt", desktop / "c.txt");
  EXPECT_EQ(dateOf("c.txt"), Date{1000});

  // Two files swap their names: neither takes over the other's date.
  std::filesystem::rename(desktop / "b.txt", desktop / "swap");
  std::filesystem::rename(desktop / "c.txt", desktop / "b.txt");
  std::filesystem::rename(desktop / "swap", desktop / "c.txt");
  auto items = pass();
  EXPECT_EQ(items.at("b.txt").dateAdded, Date{1000});
  EXPECT_EQ(items.at("c.txt").dateAdded, Date{2000});

  // A second hard link shows the same date, and does not make every pass write its row.
  std::filesystem::create_hard_link(desktop / "b.txt", desktop / "link.txt");
  pass();
  pass();
  const std::uint64_t written = record->rowsWritten();
  items = pass();
  EXPECT_EQ(items.at("link.txt").dateAdded, Date{1000});
  EXPECT_EQ(items.at("b.txt").dateAdded, Date{1000});
  EXPECT_EQ(record->rowsWritten(), written);
}

TEST_F(DateAddedRecordTest, KeepsDatesAcrossInstancesAndWritesOnlyChanges) {
  temp.write("Desktop/a.txt");
  temp.write("Desktop/b.txt");
  arrived("a.txt", Date{1000});
  const Date b = dateOf("b.txt");
  EXPECT_EQ(record->rowsWritten(), 2u);

  record = std::make_shared<DateAddedRecord>(recordFile);
  EXPECT_EQ(dateOf("a.txt"), Date{1000});
  EXPECT_EQ(dateOf("b.txt"), b);
  EXPECT_EQ(record->rowsWritten(), 0u);  // nothing changed: nothing written

  // One new entry writes its row alone.
  temp.write("Desktop/c.txt");
  pass();
  EXPECT_EQ(record->rowsWritten(), 1u);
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

// Entries renamed many times: every entry keeps its date and its latest path, in the record
// and in its database.
TEST_F(DateAddedRecordTest, ManyRenamesKeepEachDateAndTheLatestPath) {
  const EntryIdentity renamed{1, 100, FileTimestamp{5, 6}};
  const EntryIdentity staying{1, 101, std::nullopt};
  const std::string folder = desktop.string() + "/";
  const std::string stayingPath = folder + "staying";
  EXPECT_EQ(record->dateAdded(staying, stayingPath, Date{20}), Date{20});
  std::string lastPath;
  for (int i = 0; i < 1000; ++i) {
    lastPath = folder + std::string(200, 'n') + std::to_string(i);
    EXPECT_EQ(record->dateAdded(renamed, lastPath, Date{30.0 + i}), Date{30});
    if (i % 100 == 0) {
      EXPECT_EQ(record->dateAdded(staying, stayingPath, Date{99}), Date{20});
    }
  }
  record->finishPass();

  const DateAddedEntries expected = {{renamed, DateAddedEntry{Date{30}, lastPath}},
                                     {staying, DateAddedEntry{Date{20}, stayingPath}}};
  EXPECT_EQ(record->entries(), expected);
  DateAddedRecord reread(recordFile);
  EXPECT_EQ(reread.entries(), expected);
}

// A hand-edited record file of an earlier version that gives one path to two entries: the
// first one keeps it, so an entry that turns up there takes over the first one's date.
TEST_F(DateAddedRecordTest, APathGivenTwiceInTheFileStaysWithTheFirstEntry) {
  const std::string path = desktop.string() + "/a.txt";
  const std::string url = URL::fileURL(path, false).absoluteString();
  std::filesystem::create_directories(recordFile.parent_path());
  const std::string entries = R"({"added":100.0,"device":1,"inode":1,"url":")" + url +
                              R"("},{"added":200.0,"device":1,"inode":2,"url":")" + url + R"("})";
  for (const std::string& text :
       {R"({"entries":[)" + entries + R"(],"version":2})",
        R"({"version":2, "entries":[)" + entries + "]}"}) {  // not the encoder's own form
    SCOPED_TRACE(text);
    removeDatabase();
    std::ofstream(importFile) << text;
    DateAddedRecord edited(recordFile);
    EXPECT_EQ(edited.size(), 2u);
    EXPECT_EQ(edited.dateAdded(EntryIdentity{1, 3, std::nullopt}, path, Date{300}), Date{100});
  }
}

// A path's URL in an earlier version's file may be spelled in several ways: each one names the
// same path, so the entry is found there (and a pass that changes nothing writes nothing), and
// a file saved over that path takes over its date.
TEST_F(DateAddedRecordTest, EverySpellingOfAPathsURLNamesThatPath) {
  const std::string path = desktop.string() + "/R\xC3\xA9sum\xC3\xA9 100%.txt";
  const std::string url = URL::fileURL(path, false).absoluteString();
  ASSERT_NE(url.find("%C3%A9"), std::string::npos);
  const auto replaced = [&](std::string_view from, std::string_view to) {
    std::string spelled = url;
    spelled.replace(spelled.find(from), from.size(), to);
    return spelled;
  };
  const std::string member = R"("added":100.0,"device":1,"inode":1)";
  const std::string texts[] = {
      R"({"entries":[{)" + member + R"(,"url":")" + url + R"("}],"version":2})" "\n",
      R"({"entries":[{)" + member + R"(,"url":")" + replaced("%C3%A9", "%c3%a9") + R"("}],"version":2})",
      R"({"entries":[{)" + member + R"(,"url":")" + replaced("Desktop", "%44esktop") + R"("}],"version":2})",
      R"({"entries":[{)" + member + R"(,"url":")" + replaced("file://", "file://localhost") + R"("}],"version":2})",
      R"({"entries":[{)" + member + R"(,"url":")" + url + R"(/"}],"version":2})",
      R"({ "version": 2, "entries": [ { "url": ")" + url + R"(", )" + member + " } ] }",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    removeDatabase();
    temp.write("state/tessary/date-added.json", text);
    DateAddedRecord loaded(recordFile);
    EXPECT_EQ(loaded.dateAdded(EntryIdentity{1, 1, std::nullopt}, path, Date{999}), Date{100});
    loaded.finishPass();
    EXPECT_EQ(loaded.rowsWritten(), 0u);
    EXPECT_EQ(loaded.dateAdded(EntryIdentity{1, 2, std::nullopt}, path, Date{999}), Date{100});
    const DateAddedEntries entries = loaded.entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries.at(EntryIdentity{1, 2, std::nullopt}), (DateAddedEntry{Date{100}, path}));
    EXPECT_EQ(entries.at(EntryIdentity{1, 1, std::nullopt}).path, "");
  }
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

// Whatever stands where the database or its folder should be, or where an earlier version's
// file is imported from, is moved aside with a log entry and the record works on.
TEST_F(DateAddedRecordTest, WhatCannotBeUsedIsMovedAsideAndNeverFailsTheInventory) {
  temp.write("Desktop/a.txt");
  const std::filesystem::path folder = recordFile.parent_path();
  std::vector<testing::UnusableStatePath> cases = testing::unusableStatePaths(recordFile, importFile);
  cases.push_back({"a database of a few bytes",
                   [&] { temp.write("state/tessary/date-added.db", "junk"); },
                   "date-added.db.corrupt-"});
  cases.push_back({"a database cut short",
                   [&] {
                     {
                       DateAddedRecord full(recordFile);
                       full.entryArrived((desktop / "a.txt").string(), Date{1000});
                     }
                     std::filesystem::resize_file(recordFile, 1000);
                   },
                   "date-added.db.corrupt-"});
  cases.push_back({"an earlier version's file that is corrupt",
                   [&] { temp.write("state/tessary/date-added.json", R"({"version":1,"entries":[{"dev)"); },
                   "date-added.json.corrupt-"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(temp.path() / "state");
    std::filesystem::create_directories(folder);
    c.make();
    const auto log = std::make_shared<MemoryLog>();
    record = std::make_shared<DateAddedRecord>(recordFile, log);
    EXPECT_EQ(dateOf("a.txt"), statEntry((desktop / "a.txt").string()).statusChange);
    arrived("a.txt", Date{2000});
    EXPECT_EQ(DateAddedRecord(recordFile).entries().size(), 1u);  // written to a sound one
    EXPECT_EQ(DateAddedRecord(recordFile).recordedDate(
                  statEntry((desktop / "a.txt").string()).identity),
              Date{2000});
    testing::expectMovedAside(recordFile, c.aside, *log);
  }

  // A record that cannot be written at all (its folder cannot be made) still gives dates.
  temp.write("blocker", "");
  record = std::make_shared<DateAddedRecord>(temp.path() / "blocker/inner/date-added.db");
  arrived("a.txt", Date{1000});
  EXPECT_EQ(dateOf("a.txt"), Date{1000});
}

// The record file of an earlier version is imported once into a new database, every value
// exactly, and kept under a name that says so; a file of that name that turns up later is not
// imported again.
TEST_F(DateAddedRecordTest, ImportsTheFileOfAnEarlierVersionOnce) {
  const std::string accented = "/home/a/Desktop/R\xC3\xA9sum\xC3\xA9 100% \"final\".txt";
  const std::string latin1 = "/d/\xFF\x01?#";
  const auto url = [](const std::string& path) { return URL::fileURL(path, false).absoluteString(); };
  const nlohmann::json entries = nlohmann::json::array({
      {{"added", 1700000000.25}, {"birth", {1700000000, 999999999}}, {"device", 2049},
       {"inode", 12}, {"url", url(accented)}},
      {{"added", -1.5}, {"birth", {-5, 0}}, {"device", ~0ULL}, {"inode", ~0ULL},
       {"url", url(latin1)}},
      {{"added", 0.1 + 0.2}, {"device", 7}, {"inode", 8}},
  });
  record.reset();
  removeDatabase();
  temp.write("state/tessary/date-added.json",
             nlohmann::json{{"entries", entries}, {"version", 2}}.dump());
  const DateAddedEntries expected = {
      {EntryIdentity{2049, 12, FileTimestamp{1700000000, 999999999}},
       DateAddedEntry{Date{1700000000.25}, accented}},
      {EntryIdentity{~0ULL, ~0ULL, FileTimestamp{-5, 0}}, DateAddedEntry{Date{-1.5}, latin1}},
      {EntryIdentity{7, 8, std::nullopt}, DateAddedEntry{Date{0.1 + 0.2}, ""}},
  };
  EXPECT_EQ(DateAddedRecord(recordFile).entries(), expected);
  EXPECT_FALSE(std::filesystem::exists(importFile));
  EXPECT_TRUE(std::filesystem::exists(importFile.string() + ".imported"));
  EXPECT_EQ(DateAddedRecord(recordFile).entries(), expected);

  temp.write("state/tessary/date-added.json",
             R"({"version":1,"entries":[{"device":1,"inode":2,"added":5}]})");
  EXPECT_EQ(DateAddedRecord(recordFile).entries(), expected);
}

// Two processes that update the record at once (each with its own record of the same
// database, each writing after every arrival) lose none of each other's entries.
TEST_F(DateAddedRecordTest, TwoProcessesUpdatingAtOnceLoseNothing) {
  constexpr int kFiles = 150;
  for (int i = 0; i < kFiles; ++i) {
    temp.write("Desktop/first" + std::to_string(i));
    temp.write("Desktop/second" + std::to_string(i));
  }
  record.reset();
  DateAddedRecord{recordFile};  // made before the processes race to open it
  std::vector<pid_t> children;
  for (const std::string prefix : {"first", "second"}) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      DateAddedRecord own(recordFile);
      for (int i = 0; i < kFiles; ++i) {
        own.entryArrived((desktop / (prefix + std::to_string(i))).string(), Date{1000.0 + i});
      }
      ::_exit(own.size() >= kFiles ? 0 : 1);
    }
    children.push_back(child);
  }
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  const DateAddedRecord merged(recordFile);
  EXPECT_EQ(merged.size(), 2u * kFiles);
  EXPECT_EQ(merged.recordedDate(statEntry((desktop / "second7").string()).identity), Date{1007});
}

TEST_F(DateAddedRecordTest, AnArrivalOfAnEntryAlreadyGoneIsIgnored) {
  arrived("never-there.txt", Date{1000});
  EXPECT_EQ(record->size(), 0u);
  EXPECT_EQ(record->rowsWritten(), 0u);
}

TEST_F(DateAddedRecordTest, ArrivalsOnAnotherThreadMixWithPasses) {
  constexpr int kFiles = 20;
  for (int i = 0; i < kFiles; ++i) temp.write("Desktop/f" + std::to_string(i));
  std::thread monitor([this] {
    for (int round = 1; round <= 10; ++round) {
      for (int i = 0; i < kFiles; ++i) arrived("f" + std::to_string(i), Date{1000.0 * round + i});
    }
  });
  for (int i = 0; i < 10; ++i) pass();
  monitor.join();

  const auto items = pass();
  for (int i = 0; i < kFiles; ++i) {
    EXPECT_EQ(items.at("f" + std::to_string(i)).dateAdded, Date{10000.0 + i});
  }
  DateAddedRecord reread(recordFile);
  EXPECT_EQ(reread.size(), static_cast<std::size_t>(kFiles));
  EXPECT_EQ(reread.recordedDate(statEntry((desktop / "f3").string()).identity), Date{10003});
}

TEST(DateAddedRecordFileTest, ReadsTheFirstVersionWithoutPaths) {
  const std::optional<DateAddedEntries> decoded = decodeDateAddedRecord(
      R"({"version":1,"entries":[{"device":1,"inode":2,"birth":[3,4],"added":1000.5}]})");
  ASSERT_TRUE(decoded.has_value());
  const DateAddedEntries expected = {
      {EntryIdentity{1, 2, FileTimestamp{3, 4}}, DateAddedEntry{Date{1000.5}, ""}}};
  EXPECT_EQ(*decoded, expected);
}

TEST(DateAddedRecordFileTest, RejectsMalformedRecords) {
  const char* const malformed[] = {
      "",
      "not json",
      "[]",
      R"({"entries":[]})",
      R"({"version":3,"entries":[]})",
      R"({"version":"2","entries":[]})",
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
      R"({"version":2,"entries":[{"device":1,"inode":1,"added":1,"url":7}]})",
      R"({"version":2,"entries":[{"device":1,"inode":1,"added":1,"url":"/a/b"}]})",
      R"({"version":2,"entries":[{"device":1,"inode":1,"added":1,"url":"http://h/a"}]})",
      R"({"version":2,"entries":[{"device":1,"inode":1,"added":1,"url":"file:///a%00b"}]})",
      R"({"version":2,"entries":[{"device":1,"inode":1,"added":1,"url":"file:///a//"}]})",
      R"({"version":2,"entries":[{"device":1,"inode":1,"added":1,"url":"file:///"}]})",
  };
  for (const char* text : malformed) {
    EXPECT_EQ(decodeDateAddedRecord(text), std::nullopt) << text;
  }
}

TEST(DateAddedRecordFileTest, DefaultFileIsUnderTheStateHome) {
  EXPECT_EQ(defaultDateAddedRecordFile("/state", "/home/a"),
            std::filesystem::path("/state/tessary/date-added.db"));
  EXPECT_EQ(defaultDateAddedRecordFile(nullptr, "/home/a"),
            std::filesystem::path("/home/a/.local/state/tessary/date-added.db"));
  EXPECT_EQ(defaultDateAddedRecordFile("relative", "/home/a"),
            std::filesystem::path("/home/a/.local/state/tessary/date-added.db"));
}

}  // namespace
}  // namespace tessary
