// JournalLog: the program's system log, journald, through libsystemd. Each entry carries
// MESSAGE, PRIORITY info (6) or err (3), SYSLOG_IDENTIFIER=org.tessary.Tessary and the
// component's category as TESSARY_CATEGORY. Thread-safe: libsystemd sends each entry whole.
#pragma once

#include <sys/uio.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/log.h"

namespace tessary {

// A message longer than this many bytes is cut to it (at a UTF-8 character boundary) and
// ends with kJournalCutMark when the journal refuses the whole entry as too large.
inline constexpr std::size_t kJournalMessageLimit = 48 * 1024;
inline constexpr std::string_view kJournalCutMark = "\u2026";

// The fields of one entry, each "NAME=value", in the order above.
std::vector<std::string> journalFields(LogLevel level, std::string_view category,
                                       std::string_view message);

class JournalLog final : public LogSink {
 public:
  // Sends one entry of fields (iov_len each); 0 or a negative errno, as sd_journal_sendv.
  using Send = std::function<int(const struct iovec* fields, int count)>;

  // send: sd_journal_sendv when empty, or a stand-in in tests.
  explicit JournalLog(Send send = {});

  // Sends one entry. Without a journal the entry is lost silently; an entry the journal
  // refuses as too large is sent once more with its message cut to kJournalMessageLimit.
  // Any thread.
  void write(LogLevel level, std::string_view category, std::string_view message) override;

 private:
  int send(const std::vector<std::string>& fields) const;

  Send send_;
};

}  // namespace tessary
