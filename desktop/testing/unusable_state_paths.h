// What can stand where one of our state databases (state_database.h), its folder or the file
// of an earlier version it imports should be, for the tests of each database: every case is
// moved aside with a log entry and the database works on. One thread.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/testing/memory_log.h"

namespace tessary::testing {

struct UnusableStatePath {
  std::string what;
  std::function<void()> make;  // puts it in place; the database's folder exists, empty
  std::string aside;           // the start of the name it is moved aside to
};

// The cases every state database meets, for the database at database (in a folder of its
// own) and the earlier version's file importFile beside it.
inline std::vector<UnusableStatePath> unusableStatePaths(const std::filesystem::path& database,
                                                         const std::filesystem::path& importFile) {
  namespace fs = std::filesystem;
  const std::string db = database.filename().string();
  const std::string imported = importFile.filename().string();
  const fs::path folder = database.parent_path();
  return {
      {"a database that is not one",
       [=] { std::ofstream(database, std::ios::binary) << std::string(4096, 'x'); },
       db + ".corrupt-"},
      {"a folder at the database's name", [=] { fs::create_directories(database / "inside"); },
       db + ".corrupt-"},
      {"a FIFO at the database's name",
       [=] { ASSERT_EQ(::mkfifo(database.c_str(), 0600), 0); }, db + ".corrupt-"},
      {"a file at the folder's name",
       [=] {
         fs::remove_all(folder);
         std::ofstream(folder, std::ios::binary) << "a file";
       },
       folder.filename().string() + ".corrupt-"},
      {"an earlier version's file that is a FIFO",
       [=] { ASSERT_EQ(::mkfifo(importFile.c_str(), 0600), 0); }, imported + ".unreadable-"},
      {"an earlier version's file that is a folder",
       [=] { fs::create_directories(importFile / "inside"); }, imported + ".unreadable-"},
  };
}

// Expects an entry whose name starts with aside beside the database or beside its folder, and
// an error in log that tells of the move.
inline void expectMovedAside(const std::filesystem::path& database, std::string_view aside,
                             const MemoryLog& log) {
  std::vector<std::string> names;
  for (const std::filesystem::path& where : {database.parent_path(),
                                             database.parent_path().parent_path()}) {
    for (const auto& entry : std::filesystem::directory_iterator(where)) {
      names.push_back(entry.path().filename().string());
    }
  }
  EXPECT_TRUE(std::any_of(names.begin(), names.end(), [&](const std::string& name) {
    return name.starts_with(aside);
  })) << ::testing::PrintToString(names);
  const std::vector<LogEntry> entries = log.entries();
  EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](const LogEntry& entry) {
    return entry.level == LogLevel::error && entry.message.find("aside") != std::string::npos;
  }));
}

}  // namespace tessary::testing
