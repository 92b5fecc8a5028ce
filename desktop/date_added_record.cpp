#include "desktop/date_added_record.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <system_error>
#include <utility>

#include "desktop/small_file.h"

namespace tessary {
namespace {

using nlohmann::json;

constexpr int kRecordVersion = 1;
// Room for well over a million entries.
constexpr std::size_t kMaxRecordBytes = std::size_t{256} << 20;

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() { close(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  // Closes now; false when close reports an error (data may not have reached the disk).
  bool close() {
    if (fd_ < 0) return true;
    const int result = ::close(fd_);
    fd_ = -1;
    return result == 0;
  }

 private:
  int fd_;
};

bool writeAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Replaces file with text: a temporary file beside it, written, flushed to disk, renamed over
// it; then the folder is flushed so the rename survives a crash. False on any failure, with
// the old file left in place.
bool replaceFileAtomically(const std::filesystem::path& file, const std::string& text) {
  std::error_code error;
  const std::filesystem::path folder = file.parent_path();
  std::filesystem::create_directories(folder, error);
  if (error) return false;
  std::string temporary = file.string() + ".XXXXXX";
  Descriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
  if (fd.get() < 0) return false;
  const bool written = writeAll(fd.get(), text) && ::fsync(fd.get()) == 0 && fd.close() &&
                       ::rename(temporary.c_str(), file.c_str()) == 0;
  if (!written) {
    ::unlink(temporary.c_str());
    return false;
  }
  Descriptor folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folderFd.get() >= 0) ::fsync(folderFd.get());
  return true;
}

std::optional<EntryIdentity> decodeIdentity(const json& entry) {
  const auto device = entry.find("device");
  const auto inode = entry.find("inode");
  if (device == entry.end() || inode == entry.end() || !device->is_number_unsigned() ||
      !inode->is_number_unsigned()) {
    return std::nullopt;
  }
  EntryIdentity identity;
  identity.device = device->get<std::uint64_t>();
  identity.inode = inode->get<std::uint64_t>();
  const auto birth = entry.find("birth");
  if (birth == entry.end()) return identity;
  if (!birth->is_array() || birth->size() != 2) return std::nullopt;
  const json& seconds = (*birth)[0];
  const json& nanoseconds = (*birth)[1];
  if (!seconds.is_number_integer() || !nanoseconds.is_number_unsigned()) return std::nullopt;
  if (seconds.is_number_unsigned() &&
      seconds.get<std::uint64_t>() >
          static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return std::nullopt;
  }
  if (nanoseconds.get<std::uint64_t>() >= 1'000'000'000) return std::nullopt;
  identity.birthTime = FileTimestamp{seconds.get<std::int64_t>(),
                                     static_cast<std::uint32_t>(nanoseconds.get<std::uint64_t>())};
  return identity;
}

}  // namespace

std::string encodeDateAddedRecord(const DateAddedEntries& entries) {
  json list = json::array();
  for (const auto& [identity, date] : entries) {
    json entry = {{"device", identity.device}, {"inode", identity.inode}};
    if (identity.birthTime) {
      entry["birth"] = json::array({identity.birthTime->seconds, identity.birthTime->nanoseconds});
    }
    entry["added"] = date.secondsSince1970;
    list.push_back(std::move(entry));
  }
  return json{{"version", kRecordVersion}, {"entries", std::move(list)}}.dump() + "\n";
}

std::optional<DateAddedEntries> decodeDateAddedRecord(std::string_view text) {
  const json document = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!document.is_object()) return std::nullopt;
  const auto version = document.find("version");
  const auto list = document.find("entries");
  if (version == document.end() || *version != kRecordVersion || list == document.end() ||
      !list->is_array()) {
    return std::nullopt;
  }
  DateAddedEntries entries;
  for (const json& entry : *list) {
    if (!entry.is_object()) return std::nullopt;
    const std::optional<EntryIdentity> identity = decodeIdentity(entry);
    const auto added = entry.find("added");
    if (!identity || added == entry.end() || !added->is_number()) return std::nullopt;
    const double seconds = added->get<double>();
    if (!std::isfinite(seconds)) return std::nullopt;
    entries.insert_or_assign(*identity, Date{seconds});
  }
  return entries;
}

std::filesystem::path defaultDateAddedRecordFile(const char* xdgStateHome,
                                                 const std::filesystem::path& home) {
  return xdgStateHome != nullptr && xdgStateHome[0] == '/'
             ? std::filesystem::path(xdgStateHome) / "tessary" / "date-added.json"
             : home / ".local/state" / "tessary" / "date-added.json";
}

DateAddedRecord::DateAddedRecord(std::filesystem::path file) : file_(std::move(file)) {
  const std::optional<std::string> text = readSmallRegularFile(file_, kMaxRecordBytes);
  if (!text) return;
  std::optional<DateAddedEntries> entries = decodeDateAddedRecord(*text);
  if (entries) {
    entries_ = std::move(*entries);
  } else {
    dirty_ = true;  // replace the corrupt file with the next write
  }
}

Date DateAddedRecord::dateAdded(const EntryIdentity& identity, Date firstSeen) {
  const std::lock_guard lock(mutex_);
  const auto [it, inserted] = entries_.try_emplace(identity, firstSeen);
  if (inserted) dirty_ = true;
  return it->second;
}

void DateAddedRecord::finishPass(const std::vector<EntryIdentity>& seen) {
  {
    const std::unordered_set<EntryIdentity, EntryIdentityHash> kept(seen.begin(), seen.end());
    const std::lock_guard lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end();) {
      if (kept.contains(it->first) || arrivedSincePass_.contains(it->first)) {
        ++it;
      } else {
        it = entries_.erase(it);
        dirty_ = true;
      }
    }
    arrivedSincePass_.clear();
  }
  writeIfChanged();
}

void DateAddedRecord::entryArrived(const std::string& path, Date when) {
  EntryIdentity identity;
  try {
    identity = statEntry(path).identity;
  } catch (const std::system_error&) {
    return;  // gone again before we looked
  }
  {
    const std::lock_guard lock(mutex_);
    const auto [it, inserted] = entries_.try_emplace(identity, when);
    if (inserted || it->second != when) dirty_ = true;
    it->second = when;
    arrivedSincePass_.insert(identity);
  }
  writeIfChanged();
}

std::optional<Date> DateAddedRecord::recordedDate(const EntryIdentity& identity) const {
  const std::lock_guard lock(mutex_);
  const auto it = entries_.find(identity);
  if (it == entries_.end()) return std::nullopt;
  return it->second;
}

std::size_t DateAddedRecord::size() const {
  const std::lock_guard lock(mutex_);
  return entries_.size();
}

void DateAddedRecord::writeIfChanged() {
  const std::lock_guard writeLock(writeMutex_);
  std::string text;
  {
    const std::lock_guard lock(mutex_);
    if (!dirty_) return;
    text = encodeDateAddedRecord(entries_);
    dirty_ = false;
  }
  if (!replaceFileAtomically(file_, text)) {
    const std::lock_guard lock(mutex_);
    dirty_ = true;
  }
}

}  // namespace tessary
