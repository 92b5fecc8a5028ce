// JournalLog over sd_journal_send. The texts are passed as "%s" arguments, never as formats.
#include "app/journal_log.h"

#include <syslog.h>
#include <systemd/sd-journal.h>

#include <string>

namespace tessary {

void JournalLog::write(LogLevel level, std::string_view category, std::string_view message) {
  const std::string identifier(kAppIdentifier);
  const std::string categoryText(category);
  const std::string messageText(message);
  const int priority = level == LogLevel::info ? LOG_INFO : LOG_ERR;
  // The result is dropped on purpose: a log that cannot be written loses the entry.
  (void)sd_journal_send("MESSAGE=%s", messageText.c_str(), "PRIORITY=%d", priority,
                        "SYSLOG_IDENTIFIER=%s", identifier.c_str(), "TESSARY_CATEGORY=%s",
                        categoryText.c_str(), nullptr);
}

}  // namespace tessary
