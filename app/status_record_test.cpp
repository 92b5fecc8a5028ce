// The status record: what its file's text holds, and the file across instances, including
// what may stand in its place.
#include "app/status_record.h"

#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "persistence/testing/temp_folder.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;

TEST(StatusRecordTextTest, ReadsOnlyAMessageWithAFiniteTime) {
  struct Case {
    std::string text;
    std::optional<StatusRecordEntry> entry;
  };
  // The second case shows what is tolerated: an empty message, an integer time and an unknown
  // member. Among the rejected ones, 1e999 is beyond the range of a double, one object is never
  // closed, and a lone 0xFF byte is not valid UTF-8.
  const std::vector<Case> cases = {
      {R"({"message": "已按加入日期整理主屏幕桌面", "time": 1766100605.25})",
       StatusRecordEntry{"已按加入日期整理主屏幕桌面", Date{1766100605.25}}},
      {R"({"time": 12, "message": "", "other": [1]})", StatusRecordEntry{"", Date{12}}},
      {R"({"message": "x"})", std::nullopt},
      {R"({"time": 12})", std::nullopt},
      {R"({"message": 3, "time": 12})", std::nullopt},
      {R"({"message": "x", "time": "12"})", std::nullopt},
      {R"({"message": "x", "time": 1e999})", std::nullopt},
      {R"(["message", "x"])", std::nullopt},
      {R"({"message": "x", "time": 12)", std::nullopt},
      {"", std::nullopt},
      {"{\"message\": \"\xFF\", \"time\": 12}", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parseStatusRecord(c.text), c.entry) << c.text;
  }
}

TEST(StatusRecordTextTest, AnEntryReadsBackAsWritten) {
  const std::vector<StatusRecordEntry> entries = {
      {"整理失败：桌面脚本运行失败（\"quoted\"\n）", Date{1766100605.125}},
      {"", Date{0}},
      {"恢复失败：No such file or directory", Date{-1}},
  };
  for (const StatusRecordEntry& entry : entries) {
    const std::string text = statusRecordText(entry);
    EXPECT_EQ(text.back(), '\n');
    // The first entry's message contains a newline; finding the first raw one at the very end
    // shows that it was escaped.
    EXPECT_EQ(text.find('\n'), text.size() - 1) << "one line";
    EXPECT_EQ(parseStatusRecord(text), entry);
  }
  // A message that is not UTF-8 (a path quoted in an error) is kept readable.
  const std::optional<StatusRecordEntry> replaced =
      parseStatusRecord(statusRecordText({"bad \xE9 name", Date{5}}));
  ASSERT_TRUE(replaced);
  // 0xE9 opens a three-byte UTF-8 sequence, but a space follows, so that one byte becomes U+FFFD
  // (EF BF BD) and the rest stays.
  EXPECT_EQ(replaced->message, "bad \xEF\xBF\xBD name");
}

class FileStatusRecordTest : public ::testing::Test {
 protected:
  // Must stay declared before file, whose initializer uses it: members are initialized in
  // declaration order.
  TempFolder folder;
  fs::path file = defaultStatusRecordFile(folder / "state");
};

TEST_F(FileStatusRecordTest, TheLastEntrySavedIsWhatTheNextInstanceLoads) {
  EXPECT_EQ(file, folder / "state" / "tessary" / "last-status.json");
  EXPECT_FALSE(FileStatusRecord(file).load());
  EXPECT_FALSE(fs::exists(folder / "state"));  // loading makes nothing

  FileStatusRecord(file).save({"请先在设置中授权访问桌面文件夹。", Date{100}});
  FileStatusRecord writer(file);
  writer.save({"整理失败：无法在主显示器上生成图标网格", Date{200.5}});
  // A new instance is given nothing but the path, so the entry has to come from the disk.
  EXPECT_EQ(FileStatusRecord(file).load(),
            (StatusRecordEntry{"整理失败：无法在主显示器上生成图标网格", Date{200.5}}));
  struct stat status {};
  ASSERT_EQ(::stat(file.c_str(), &status), 0);
  // The mask drops the file type bits that st_mode also carries.
  EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST_F(FileStatusRecordTest, WhatCannotBeReadAsARecordReadsAsNoneAndTheNextSaveReplacesIt) {
  struct Case {
    const char* name;
    std::function<void()> make;
  };
  const std::vector<Case> cases = {
      {"garbage", [&] { std::ofstream(file) << "{\"message\": "; }},
      {"too large", [&] {
         // Well-formed JSON of over 100,000 bytes: the limit of 64 * 1024 = 65,536 bytes turns it
         // away, not the parser.
         std::ofstream(file) << R"({"message": ")" << std::string(100'000, 'x') << R"(", "time": 1})";
       }},
      {"FIFO", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the record the previous case saved, so each object is made at a free path; mkfifo
    // fails on an existing name.
    fs::remove_all(file.parent_path());
    fs::create_directories(file.parent_path());
    c.make();
    FileStatusRecord record(file);
    // For the FIFO the call must also return: a plain blocking open for reading would wait for a
    // writer that never comes.
    EXPECT_FALSE(record.load());
    record.save({"已恢复上一次保存的位置", Date{7}});
    EXPECT_EQ(record.load(), (StatusRecordEntry{"已恢复上一次保存的位置", Date{7}}));
  }
}

TEST_F(FileStatusRecordTest, ASaveThatCannotBeMadeThrowsAndKeepsThePreviousEntry) {
  FileStatusRecord record(file);
  record.save({"first", Date{1}});
  // Something the replacement cannot go over: a folder in the file's place.
  const fs::path blocked = folder / "blocked" / "tessary" / "last-status.json";
  // Makes the last component itself a folder, so the parent exists and the failure comes from the
  // atomic replacement.
  fs::create_directories(blocked);
  EXPECT_THROW(FileStatusRecord(blocked).save({"second", Date{2}}), std::system_error);
  // A state folder that is a file.
  std::ofstream(folder / "plain") << "x";
  // Here the failure comes earlier, from create_directories, since "plain" is a regular file and
  // cannot hold folders.
  EXPECT_THROW(FileStatusRecord(folder / "plain" / "tessary" / "last-status.json").save({"x", Date{3}}),
               std::system_error);
  EXPECT_EQ(record.load(), (StatusRecordEntry{"first", Date{1}}));
}

}  // namespace
}  // namespace tessary
