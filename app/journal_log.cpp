#include "app/journal_log.h"

// Entries say nothing of where in this file they were sent from.
#define SD_JOURNAL_SUPPRESS_LOCATION
#include <systemd/sd-journal.h>
#include <syslog.h>

#include <cerrno>
#include <utility>

#include "base/utf8.h"

namespace tessary {
namespace {

constexpr std::size_t kMessageField = 0;

std::string field(std::string_view name, std::string_view value) {
  std::string text;
  text.reserve(name.size() + 1 + value.size());
  return text.append(name).append("=").append(value);
}

}  // namespace

std::vector<std::string> journalFields(LogLevel level, std::string_view category,
                                       std::string_view message) {
  static_assert(LOG_INFO == 6 && LOG_ERR == 3);
  return {field("MESSAGE", message), field("PRIORITY", level == LogLevel::info ? "6" : "3"),
          field("SYSLOG_IDENTIFIER", kAppIdentifier), field("TESSARY_CATEGORY", category)};
}

JournalLog::JournalLog(Send send) : send_(send ? std::move(send) : Send(&sd_journal_sendv)) {}

int JournalLog::send(const std::vector<std::string>& fields) const {
  std::vector<iovec> parts;
  parts.reserve(fields.size());
  for (const std::string& text : fields) {
    parts.push_back({const_cast<char*>(text.data()), text.size()});
  }
  return send_(parts.data(), static_cast<int>(parts.size()));
}

void JournalLog::write(LogLevel level, std::string_view category, std::string_view message) {
  std::vector<std::string> fields = journalFields(level, category, message);
  // Only an entry that is too large is worth another try; every other failure (no journal,
  // no permission) loses the entry.
  if (send(fields) != -EMSGSIZE) return;
  const std::string_view cut = utf8Prefix(message, kJournalMessageLimit);
  if (cut.size() == message.size()) return;
  fields[kMessageField] = field("MESSAGE", std::string(cut).append(kJournalCutMark));
  (void)send(fields);
}

}  // namespace tessary
