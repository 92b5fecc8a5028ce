// JournalLog over journald's native protocol: an unconnected datagram socket, addressed to
// the journal's socket on every send, so a journald that restarts is found again.
#include "app/journal_log.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace tessary {
namespace {

// What the journal's own client asks for, so that large entries fit one datagram; the kernel
// caps it at net.core.wmem_max.
constexpr int kSendBuffer = 8 * 1024 * 1024;

// The longest prefix of text of at most limit bytes that does not end inside a UTF-8
// character.
std::string_view utf8Prefix(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

}  // namespace

std::string journalDatagram(const JournalFields& fields) {
  std::string datagram;
  for (const auto& [name, value] : fields) {
    datagram += name;
    if (value.find('\n') == std::string_view::npos) {
      datagram += '=';
    } else {
      datagram += '\n';
      std::uint64_t length = value.size();
      for (int i = 0; i < 8; ++i, length >>= 8) {
        datagram += static_cast<char>(length & 0xFF);
      }
    }
    datagram += value;
    datagram += '\n';
  }
  return datagram;
}

JournalLog::JournalLog(std::filesystem::path socket)
    : socket_(std::move(socket)), fd_(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
  if (fd_.valid()) {
    // A smaller buffer only lowers the size of the largest entry.
    (void)::setsockopt(fd_.get(), SOL_SOCKET, SO_SNDBUF, &kSendBuffer, sizeof(kSendBuffer));
  }
}

JournalLog::Delivery JournalLog::send(const std::string& datagram) const {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& path = socket_.native();
  if (!fd_.valid() || path.size() >= sizeof(address.sun_path)) return Delivery::done;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  ssize_t sent = 0;
  do {
    sent = ::sendto(fd_.get(), datagram.data(), datagram.size(), MSG_NOSIGNAL,
                    reinterpret_cast<const sockaddr*>(&address), sizeof(address));
  } while (sent < 0 && errno == EINTR);
  // Only a datagram that is too large is worth another try; every other failure (no
  // journal, no permission, a full queue) loses the entry.
  return sent < 0 && errno == EMSGSIZE ? Delivery::tooLarge : Delivery::done;
}

void JournalLog::write(LogLevel level, std::string_view category, std::string_view message) {
  const std::string_view priority = level == LogLevel::info ? "6" : "3";
  static_assert(LOG_INFO == 6 && LOG_ERR == 3);
  const std::string line = std::to_string(__LINE__);
  JournalFields fields{{"CODE_FILE", __FILE__},
                       {"CODE_LINE", line},
                       {"CODE_FUNC", __func__},
                       {"MESSAGE", message},
                       {"PRIORITY", priority},
                       {"SYSLOG_IDENTIFIER", kAppIdentifier},
                       {"TESSARY_CATEGORY", category}};
  constexpr std::size_t kMessageField = 3;
  if (send(journalDatagram(fields)) == Delivery::done) return;
  std::string cut(utf8Prefix(message, kJournalMessageLimit));
  if (cut.size() == message.size()) return;
  cut += kJournalCutMark;
  fields[kMessageField].second = cut;
  (void)send(journalDatagram(fields));
}

}  // namespace tessary
