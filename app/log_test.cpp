// Tests of the log sinks: the stderr mirror's lines and forwarding; the journal sink's
// entries, caught by a stand-in for libsystemd, and that it takes any text as plain text.
#include <unistd.h>

#include <cerrno>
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
using namespace std::string_view_literals;
using namespace std::string_literals;

// The log writes to the descriptor and leaves the file offset it shares with this stream at the
// end, so the rewind is needed to read from the start. Call it once the writers are done.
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
  // In the last case the newline becomes the two characters \n, the escape byte becomes \x1b and
  // the single backslash is doubled. A path can therefore neither start a line of its own nor send
  // a control sequence to the terminal. UTF-8 text stays as it is.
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
  // The log gets only the descriptor number; the test keeps the FILE and closes it at the end.
  StderrLog log(memory, ::fileno(file));
  log.write(LogLevel::error, "monitor", "Unable to monitor Desktop: errno 2");
  EXPECT_EQ(contentsOf(file), "tessary[monitor] error: Unable to monitor Desktop: errno 2\n");
  // The sink behind receives level, category and message apart, without the "tessary[monitor]
  // error:" prefix of the printed line.
  EXPECT_THAT(memory->entries(),
              ElementsAre(LogEntry{LogLevel::error, "monitor", "Unable to monitor Desktop: errno 2"}));
  std::fclose(file);
}

TEST(StderrLogTest, LinesFromManyThreadsStayWhole) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  auto memory = std::make_shared<MemoryLog>();
  StderrLog log(memory, ::fileno(file));
  // Long enough that a line written in several pieces would probably be mixed with those of other
  // threads.
  const std::string message(500, 'm');
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    // The threads use log and message by reference, so both must live until the joins below.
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
  // 4 threads times 200 entries. The count catches lost lines, which the comparison in the loop
  // cannot see.
  EXPECT_EQ(count, 800u);
  // The forwarding must stand concurrent writers as well and drop none of the 800 entries.
  EXPECT_EQ(memory->count(message), 800u);
  std::fclose(file);
}

TEST(JournalLogDefaultSocketTest, TakesFormatCharactersAsPlainText) {
  // Without journald the entries are dropped; with it they land as text. Either way a
  // message read as a format would crash here ("%n" writes through a garbage pointer).
  JournalLog log;
  log.write(LogLevel::info, "monitor", "Starting desktop monitor for /home/u/%n%s%d");
  log.write(LogLevel::error, "%n%s", "line one\nline two %n");
  // Getting here is the whole check; what became of the entries is not looked at.
  SUCCEED();
}

// The entries a stand-in for sd_journal_sendv received, each as its fields.
struct SentEntries {
  std::vector<std::vector<std::string>> entries;
  int result = 0;  // what each send returns

  // The returned function holds a pointer to this object, so the object must outlive the log and
  // stay where it is. It reads result at each call, so a test can change the outcome for a log
  // that already exists.
  JournalLog::Send send() {
    return [this](const iovec* fields, int count) {
      std::vector<std::string>& entry = entries.emplace_back();
      for (int i = 0; i < count; ++i) {
        // Copies the bytes, because they belong to strings that are gone once write returns, and
        // goes by iov_len, so a NUL inside a value is kept.
        entry.emplace_back(static_cast<const char*>(fields[i].iov_base), fields[i].iov_len);
      }
      return result;
    };
  }
};

TEST(JournalLogTest, EachEntryCarriesItsFieldsAsTheyAre) {
  struct Case {
    LogLevel level;
    std::string category;
    std::string message;
    const char* priority;
  };
  // Unlike the stderr lines, nothing is escaped here: newlines, percent signs and a NUL arrive
  // unchanged, and an empty message still sends its field. The NUL case needs the sv literal,
  // since a plain C string would end at the NUL.
  const Case cases[] = {
      {LogLevel::info, "monitor", "Starting desktop monitor for /home/u/Desktop", "6"},
      {LogLevel::error, "controller", "Arrangement failed: 无法连接", "3"},
      {LogLevel::info, "monitor", "for /home/u/a\nb\n", "6"},
      {LogLevel::error, "%n%s", "line one\nline two %n", "3"},
      {LogLevel::info, "controller", "", "6"},
      {LogLevel::info, "controller", std::string("nul \0 inside"sv), "6"},
  };
  SentEntries sent;
  JournalLog log(sent.send());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // Leaves only this case's entry, so the match below also proves that one write sends one
    // entry.
    sent.entries.clear();
    log.write(c.level, c.category, c.message);
    EXPECT_THAT(sent.entries,
                ElementsAre(ElementsAre("MESSAGE=" + c.message, "PRIORITY="s + c.priority,
                                        "SYSLOG_IDENTIFIER=org.tessary.Tessary",
                                        "TESSARY_CATEGORY=" + c.category)));
  }
}

TEST(JournalLogTest, AMessageTooLargeForTheJournalIsSentAgainCutAtACharacter) {
  // A three-byte character across the limit.
  std::string message(kJournalMessageLimit - 1, 'a');
  // With a limit of 49152 bytes, the 49151 letters leave room for one byte of this character. The
  // cut has to drop the character whole and end at 49151.
  message += "\u65e0";
  message += std::string(1024, 'b');
  SentEntries sent;
  // Refuses the second attempt too, so the count of two shows that there is no third.
  sent.result = -EMSGSIZE;
  JournalLog log(sent.send());
  log.write(LogLevel::error, "controller", message);
  ASSERT_EQ(sent.entries.size(), 2u);
  EXPECT_EQ(sent.entries[0][0], "MESSAGE=" + message);
  // The mark is added after the cut and does not count towards the limit: 49151 bytes of text plus
  // the 3 of the mark.
  EXPECT_EQ(sent.entries[1][0], "MESSAGE=" + std::string(kJournalMessageLimit - 1, 'a') +
                                    std::string(kJournalCutMark));
  // Only the message is replaced for the second attempt; the other fields go out again as they
  // were.
  EXPECT_EQ(sent.entries[1][3], "TESSARY_CATEGORY=controller");

  // A short message cannot be cut, and other failures are not retried.
  for (const int result : {-EMSGSIZE, -ENOENT, -ECONNREFUSED}) {
    sent.entries.clear();
    sent.result = result;
    // The short message lies under the limit, so cutting would change nothing and a second attempt
    // would be refused again. The other two errors get the long message, which could be cut, so
    // the error code alone rules out the retry.
    log.write(LogLevel::error, "controller", result == -EMSGSIZE ? "short" : message);
    EXPECT_EQ(sent.entries.size(), 1u) << result;
  }
}

}  // namespace
}  // namespace tessary
