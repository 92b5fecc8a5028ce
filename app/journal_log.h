// JournalLog: the program's system log, journald. Each entry carries MESSAGE, PRIORITY info
// (6) or err (3), SYSLOG_IDENTIFIER=org.tessary.Tessary, the component's category as
// TESSARY_CATEGORY and where in the program it was sent from (CODE_FILE, CODE_LINE,
// CODE_FUNC). Entries are written in journald's native protocol, one datagram each, to its
// socket; no client library is involved. Thread-safe: one socket, one datagram per entry.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/log.h"
#include "base/file_descriptor.h"

namespace tessary {

// Where journald listens for native entries.
inline constexpr std::string_view kJournalSocket = "/run/systemd/journal/socket";

// A message longer than this many bytes is cut to it (at a UTF-8 character boundary) and
// ends with kJournalCutMark when the whole entry does not fit one datagram.
inline constexpr std::size_t kJournalMessageLimit = 48 * 1024;
inline constexpr std::string_view kJournalCutMark = "\u2026";

using JournalFields = std::vector<std::pair<std::string_view, std::string_view>>;

// One entry in the native protocol: "NAME=value\n" for each field, or, for a value holding a
// newline, "NAME\n", its length as 64-bit little-endian, the value and "\n". Names are taken
// as they are (upper case letters, digits and "_").
std::string journalDatagram(const JournalFields& fields);

class JournalLog final : public LogSink {
 public:
  // socket: the journal's datagram socket. Nothing is connected yet; a journal that is not
  // there only means lost entries.
  explicit JournalLog(std::filesystem::path socket = std::filesystem::path(kJournalSocket));

  // Sends one entry. Without a journal (no socket, journald gone) the entry is lost
  // silently; an entry too large for one datagram is sent once more with its message cut to
  // kJournalMessageLimit, and lost when even that does not fit. Any thread.
  void write(LogLevel level, std::string_view category, std::string_view message) override;

 private:
  enum class Delivery { done, tooLarge };
  Delivery send(const std::string& datagram) const;

  std::filesystem::path socket_;
  FileDescriptor fd_;
};

}  // namespace tessary
