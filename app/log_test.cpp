// Tests of the log sinks: the stderr mirror's lines and forwarding, and that the journal sink
// takes any text as plain text.
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/journal_log.h"
#include "app/stderr_log.h"
#include "app/testing/memory_log.h"

namespace tessary {
namespace {

using ::testing::ElementsAre;

std::string contentsOf(std::FILE* file) {
  std::fflush(file);
  std::rewind(file);
  std::string text;
  char buffer[4096];
  while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, file)) text.append(buffer, n);
  return text;
}

TEST(StderrLogTest, WritesOneEscapedLinePerEntryAndForwards) {
  struct Case {
    LogLevel level;
    const char* category;
    const char* message;
    const char* line;
  };
  const Case cases[] = {
      {LogLevel::info, "monitor", "Desktop directory changed",
       "tessary[monitor] info: Desktop directory changed\n"},
      {LogLevel::error, "controller", "Arrangement failed: 无法连接",
       "tessary[controller] error: Arrangement failed: 无法连接\n"},
      {LogLevel::info, "monitor", "for /home/u/a\nb\x1b[2J\\c",
       "tessary[monitor] info: for /home/u/a\\nb\\x1b[2J\\\\c\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(formatStderrLine(c.level, c.category, c.message), c.line);
  }

  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  auto memory = std::make_shared<MemoryLog>();
  StderrLog log(memory, ::fileno(file));
  log.write(LogLevel::error, "monitor", "Unable to monitor Desktop: errno 2");
  EXPECT_EQ(contentsOf(file), "tessary[monitor] error: Unable to monitor Desktop: errno 2\n");
  EXPECT_THAT(memory->entries(),
              ElementsAre(LogEntry{LogLevel::error, "monitor", "Unable to monitor Desktop: errno 2"}));
  std::fclose(file);
}

TEST(StderrLogTest, LinesFromManyThreadsStayWhole) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  auto memory = std::make_shared<MemoryLog>();
  StderrLog log(memory, ::fileno(file));
  const std::string message(500, 'm');
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([&] {
      for (int i = 0; i < 200; ++i) log.write(LogLevel::info, "monitor", message);
    });
  }
  for (std::thread& writer : writers) writer.join();

  std::istringstream lines(contentsOf(file));
  std::size_t count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    ASSERT_EQ(line, "tessary[monitor] info: " + message);
  }
  EXPECT_EQ(count, 800u);
  EXPECT_EQ(memory->count(message), 800u);
  std::fclose(file);
}

TEST(JournalLogTest, TakesFormatCharactersAsPlainText) {
  // Without journald the entries are dropped; with it they land as text. Either way a
  // message read as a format would crash here ("%n" writes through a garbage pointer).
  JournalLog log;
  log.write(LogLevel::info, "monitor", "Starting desktop monitor for /home/u/%n%s%d");
  log.write(LogLevel::error, "%n%s", "line one\nline two %n");
  SUCCEED();
}

}  // namespace
}  // namespace tessary
