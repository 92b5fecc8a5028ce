// JournalLog: the program's system log, journald. Each entry carries
// SYSLOG_IDENTIFIER=org.tessary.Tessary, the component's category as TESSARY_CATEGORY and
// the priority info (6) or err (3). Thread-safe: each entry is one datagram to journald.
#pragma once

#include "core/log.h"

namespace tessary {

class JournalLog final : public LogSink {
 public:
  // Sends one entry to journald. Without a journal (no journald socket) the entry is lost
  // silently. Any thread.
  void write(LogLevel level, std::string_view category, std::string_view message) override;
};

}  // namespace tessary
