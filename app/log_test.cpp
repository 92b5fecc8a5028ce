// Tests of the log sinks: the stderr mirror's lines and forwarding; the journal sink's
// datagrams, read back from a socket standing in for journald, and that it takes any text as
// plain text.
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/journal_log.h"
#include "app/stderr_log.h"
#include "base/file_descriptor.h"
#include "app/testing/memory_log.h"

namespace tessary {
namespace {

using ::testing::ElementsAre;
using namespace std::string_view_literals;
using ::testing::EndsWith;
using ::testing::Pair;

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

TEST(JournalLogDefaultSocketTest, TakesFormatCharactersAsPlainText) {
  // Without journald the entries are dropped; with it they land as text. Either way a
  // message read as a format would crash here ("%n" writes through a garbage pointer).
  JournalLog log;
  log.write(LogLevel::info, "monitor", "Starting desktop monitor for /home/u/%n%s%d");
  log.write(LogLevel::error, "%n%s", "line one\nline two %n");
  SUCCEED();
}

using Fields = std::vector<std::pair<std::string, std::string>>;

// Reads a native-protocol datagram back into its fields; fails the test on a malformed one.
Fields parseDatagram(std::string_view datagram) {
  Fields fields;
  while (!datagram.empty()) {
    const auto end = datagram.find_first_of("=\n");
    if (end == std::string_view::npos) {
      ADD_FAILURE() << "field without a value";
      break;
    }
    std::string name(datagram.substr(0, end));
    if (datagram[end] == '=') {
      const auto line = datagram.find('\n', end);
      if (line == std::string_view::npos) {
        ADD_FAILURE() << "unterminated field " << name;
        break;
      }
      fields.emplace_back(name, datagram.substr(end + 1, line - end - 1));
      datagram.remove_prefix(line + 1);
      continue;
    }
    if (datagram.size() < end + 1 + 8) {
      ADD_FAILURE() << "short length of " << name;
      break;
    }
    std::uint64_t length = 0;
    for (int i = 7; i >= 0; --i) {
      length = length << 8 | static_cast<unsigned char>(datagram[end + 1 + i]);
    }
    const std::size_t start = end + 1 + 8;
    if (datagram.size() < start + length + 1 || datagram[start + length] != '\n') {
      ADD_FAILURE() << "bad binary value of " << name;
      break;
    }
    fields.emplace_back(name, datagram.substr(start, length));
    datagram.remove_prefix(start + length + 1);
  }
  return fields;
}

TEST(JournalDatagramTest, ValuesWithANewlineCarryTheirLittleEndianLength) {
  const std::string threeHundred = "x\n" + std::string(298, 'y');
  struct Case {
    const char* name;
    std::string value;
    std::string datagram;
  };
  const Case cases[] = {
      {"MESSAGE", "Desktop directory changed", "MESSAGE=Desktop directory changed\n"},
      {"MESSAGE", "", "MESSAGE=\n"},
      {"MESSAGE", "a=b", "MESSAGE=a=b\n"},
      {"MESSAGE", "a\nbcd", std::string("MESSAGE\n\x05\0\0\0\0\0\0\0a\nbcd\n"sv)},
      {"MESSAGE", threeHundred,
       std::string("MESSAGE\n\x2c\x01\0\0\0\0\0\0"sv) + threeHundred + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.substr(0, 20));
    EXPECT_EQ(journalDatagram({{c.name, c.value}}), c.datagram);
  }
  EXPECT_EQ(journalDatagram({{"PRIORITY", "6"}, {"TESSARY_CATEGORY", "mo\nitor"}}),
            "PRIORITY=6\nTESSARY_CATEGORY\n\x07\0\0\0\0\0\0\0mo\nitor\n"sv);
}

// A datagram socket in a temporary folder that plays journald.
class JournalLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("tessary-journal-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    socket_ = FileDescriptor(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    ASSERT_TRUE(socket_.valid());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = (folder_ / "socket").string();
    ASSERT_LT(path.size(), sizeof(address.sun_path));
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(::bind(socket_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)),
              0);
    const timeval patience{30, 0};
    ASSERT_EQ(::setsockopt(socket_.get(), SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof(patience)),
              0);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::filesystem::path socketPath() const { return folder_ / "socket"; }

  // The next datagram, whole; empty when none arrives (with flags MSG_DONTWAIT: none is
  // waiting).
  std::string receive(int flags = 0) {
    const ssize_t size = ::recv(socket_.get(), nullptr, 0, MSG_PEEK | MSG_TRUNC | flags);
    if (size < 0) return {};
    std::string datagram(static_cast<std::size_t>(size), '\0');
    EXPECT_EQ(::recv(socket_.get(), datagram.data(), datagram.size(), 0), size);
    return datagram;
  }

  std::filesystem::path folder_;
  FileDescriptor socket_;
};

TEST_F(JournalLogTest, EachEntryIsOneDatagramOfItsFields) {
  struct Case {
    LogLevel level;
    std::string category;
    std::string message;
    const char* priority;
  };
  const Case cases[] = {
      {LogLevel::info, "monitor", "Starting desktop monitor for /home/u/Desktop", "6"},
      {LogLevel::error, "controller", "Arrangement failed: 无法连接", "3"},
      {LogLevel::info, "monitor", "for /home/u/a\nb\n", "6"},
      {LogLevel::error, "%n%s", "line one\nline two %n", "3"},
      {LogLevel::info, "controller", "", "6"},
      {LogLevel::info, "controller", std::string("nul \0 inside"sv), "6"},
  };
  JournalLog log(socketPath());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    log.write(c.level, c.category, c.message);
    const Fields fields = parseDatagram(receive());
    ASSERT_EQ(fields.size(), 7u);
    EXPECT_EQ(fields[0].first, "CODE_FILE");
    EXPECT_THAT(fields[0].second, EndsWith("journal_log.cpp"));
    EXPECT_EQ(fields[1].first, "CODE_LINE");
    EXPECT_FALSE(fields[1].second.empty());
    EXPECT_EQ(fields[1].second.find_first_not_of("0123456789"), std::string::npos);
    EXPECT_THAT(fields[2], Pair("CODE_FUNC", "write"));
    EXPECT_THAT(Fields(fields.begin() + 3, fields.end()),
                ElementsAre(Pair("MESSAGE", c.message), Pair("PRIORITY", c.priority),
                            Pair("SYSLOG_IDENTIFIER", "org.tessary.Tessary"),
                            Pair("TESSARY_CATEGORY", c.category)));
  }
  EXPECT_EQ(receive(MSG_DONTWAIT), "");
}

TEST_F(JournalLogTest, AMessageTooLargeForADatagramArrivesCutAtACharacter) {
  // Larger than any send buffer the kernel grants (at most twice the 8 MiB asked for), with a
  // three-byte character across the limit.
  std::string message(kJournalMessageLimit - 1, 'a');
  message += "\u65e0";
  message += std::string(17 * 1024 * 1024, 'b');
  JournalLog log(socketPath());
  log.write(LogLevel::error, "controller", message);
  const Fields fields = parseDatagram(receive());
  ASSERT_EQ(fields.size(), 7u);
  EXPECT_THAT(fields[3], Pair("MESSAGE", std::string(kJournalMessageLimit - 1, 'a') +
                                                  std::string(kJournalCutMark)));
  EXPECT_EQ(receive(MSG_DONTWAIT), "");
}

TEST_F(JournalLogTest, WithoutAJournalEntriesAreDroppedQuietly) {
  const std::filesystem::path missing[] = {
      folder_ / "no-journal-here",
      folder_ / std::string(200, 'x'),  // longer than a socket address holds
  };
  for (const auto& path : missing) {
    SCOPED_TRACE(path.string());
    JournalLog log(path);
    log.write(LogLevel::error, "controller", "Arrangement failed");
  }
  std::filesystem::remove(socketPath());
  JournalLog gone(socketPath());
  gone.write(LogLevel::info, "monitor", "Desktop directory changed");
  SUCCEED();
}

}  // namespace
}  // namespace tessary
