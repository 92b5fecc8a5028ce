#include "desktop/date_added_record.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <system_error>
#include <utility>

#include "core/url.h"
#include "core/xdg_dirs.h"
#include "desktop/file_descriptor.h"
#include "desktop/json_scan.h"
#include "desktop/small_file.h"

namespace tessary {
namespace {

using nlohmann::json;

// Version 2 added each entry's path ("url"); version 1 files are still read.
constexpr int kRecordVersion = 2;
constexpr int kFirstRecordVersion = 1;
// Room for well over a million entries.
constexpr std::size_t kMaxRecordBytes = std::size_t{256} << 20;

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
  FileDescriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
  if (fd.get() < 0) return false;
  const bool written = writeAll(fd.get(), text) && ::fsync(fd.get()) == 0 && fd.close() &&
                       ::rename(temporary.c_str(), file.c_str()) == 0;
  if (!written) {
    ::unlink(temporary.c_str());
    return false;
  }
  FileDescriptor folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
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

// The entry's path from its optional "url" (a file URL); "" when absent; nothing when
// malformed.
std::optional<std::string> decodePath(const json& entry) {
  const auto url = entry.find("url");
  if (url == entry.end()) return std::string();
  if (!url->is_string()) return std::nullopt;
  const std::optional<URL> parsed = URL::parse(url->get_ref<const std::string&>());
  if (!parsed || !parsed->isFileURL()) return std::nullopt;
  // A folder entry's path: no NUL, no final "/" (which the written URL would not keep).
  std::string path = parsed->path();
  if (path.find('\0') != std::string::npos || path.ends_with('/')) return std::nullopt;
  return path;
}

// Whether nothing is at path now (ENOENT, ENOTDIR): the entry that was there left. A name
// that cannot be asked counts as taken.
bool isFreeName(const std::string& path) {
  try {
    statEntry(path);
    return false;
  } catch (const std::system_error& error) {
    return error.code().value() == ENOENT || error.code().value() == ENOTDIR;
  }
}

}  // namespace

std::string encodeDateAddedRecord(const DateAddedEntries& entries) {
  json list = json::array();
  for (const auto& [identity, recorded] : entries) {
    json entry = {{"device", identity.device}, {"inode", identity.inode}};
    if (identity.birthTime) {
      entry["birth"] = json::array({identity.birthTime->seconds, identity.birthTime->nanoseconds});
    }
    entry["added"] = recorded.added.secondsSince1970;
    if (!recorded.path.empty()) entry["url"] = URL::fileURL(recorded.path, false).absoluteString();
    list.push_back(std::move(entry));
  }
  return json{{"version", kRecordVersion}, {"entries", std::move(list)}}.dump() + "\n";
}

namespace {

// The path of a file URL of the plain form the encoder writes ("file:///", then printable
// ASCII with well-formed escapes, no query or fragment), as decodePath gives it; nothing for
// any other text, and for a path that decodePath refuses.
std::optional<std::string> plainFileURLPath(std::string_view url) {
  constexpr std::string_view kPrefix = "file://";
  if (!url.starts_with("file:///")) return std::nullopt;
  const std::string_view encoded = url.substr(kPrefix.size());
  std::string path;
  path.reserve(encoded.size());
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    const char c = encoded[i];
    if (c <= 0x20 || c >= 0x7F || c == '?' || c == '#') return std::nullopt;
    if (c != '%') {
      // The run of plain characters that starts here, in one piece.
      std::size_t end = i + 1;
      while (end < encoded.size() && encoded[end] > 0x20 && encoded[end] < 0x7F &&
             encoded[end] != '%' && encoded[end] != '?' && encoded[end] != '#') {
        ++end;
      }
      path.append(encoded.data() + i, end - i);
      i = end - 1;
      continue;
    }
    if (i + 2 >= encoded.size()) return std::nullopt;
    const auto hex = [](char h) {
      if (h >= '0' && h <= '9') return h - '0';
      if (h >= 'a' && h <= 'f') return h - 'a' + 10;
      if (h >= 'A' && h <= 'F') return h - 'A' + 10;
      return -1;
    };
    const int high = hex(encoded[i + 1]), low = hex(encoded[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    path.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  if (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path.find('\0') != std::string::npos || path.ends_with('/')) return std::nullopt;
  return path;
}

// The record read from the form the encoder writes (keys in its order, plain strings and
// numbers), without building a document: the same entries the document decoder gives.
// Nothing for any other text, which then goes to the document decoder.
std::optional<DateAddedEntries> decodePlainRecord(std::string_view text) {
  JsonScan scan(text);
  if (!scan.take('{') || !scan.takeKey("entries") || !scan.take('[')) return std::nullopt;
  // Filled in the same order and from the same empty start as the document decoder fills
  // its map, so that both iterate alike (which entry keeps a path given twice).
  DateAddedEntries entries;
  if (!scan.take(']')) {
    do {
      if (!scan.take('{') || !scan.takeKey("added")) return std::nullopt;
      const std::optional<double> added = scan.number();
      if (!added || !std::isfinite(*added) || !scan.take(',')) return std::nullopt;
      EntryIdentity identity;
      if (scan.peek('"') && scan.takeKey("birth")) {
        if (!scan.take('[')) return std::nullopt;
        const std::optional<std::int64_t> seconds = scan.signedInteger();
        if (!seconds || !scan.take(',')) return std::nullopt;
        const std::optional<std::uint64_t> nanoseconds = scan.unsignedInteger();
        if (!nanoseconds || *nanoseconds >= 1'000'000'000 || !scan.take(']') ||
            !scan.take(',')) {
          return std::nullopt;
        }
        identity.birthTime = FileTimestamp{*seconds, static_cast<std::uint32_t>(*nanoseconds)};
      }
      if (!scan.takeKey("device")) return std::nullopt;
      const std::optional<std::uint64_t> device = scan.unsignedInteger();
      if (!device || !scan.take(',') || !scan.takeKey("inode")) return std::nullopt;
      const std::optional<std::uint64_t> inode = scan.unsignedInteger();
      if (!inode) return std::nullopt;
      identity.device = *device;
      identity.inode = *inode;
      std::string path;
      if (scan.take(',')) {
        if (!scan.takeKey("url")) return std::nullopt;
        const std::optional<std::string_view> url = scan.plainString();
        if (!url) return std::nullopt;
        std::optional<std::string> decoded = plainFileURLPath(*url);
        if (!decoded) return std::nullopt;
        path = std::move(*decoded);
      }
      if (!scan.take('}')) return std::nullopt;
      entries.insert_or_assign(identity, DateAddedEntry{Date{*added}, std::move(path)});
    } while (scan.take(','));
    if (!scan.take(']')) return std::nullopt;
  }
  if (!scan.take(',') || !scan.takeKey("version")) return std::nullopt;
  const std::optional<std::uint64_t> version = scan.unsignedInteger();
  if (!version || (*version != kRecordVersion && *version != kFirstRecordVersion) ||
      !scan.take('}') || !scan.atEnd()) {
    return std::nullopt;
  }
  return entries;
}

}  // namespace

std::optional<DateAddedEntries> decodeDateAddedRecord(std::string_view text) {
  if (std::optional<DateAddedEntries> entries = decodePlainRecord(text)) return entries;
  return decodeDateAddedRecordDocument(text);
}

std::optional<DateAddedEntries> decodeDateAddedRecordDocument(std::string_view text) {
  const json document = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!document.is_object()) return std::nullopt;
  const auto version = document.find("version");
  const auto list = document.find("entries");
  if (version == document.end() || !version->is_number_integer() ||
      (*version != kRecordVersion && *version != kFirstRecordVersion) ||
      list == document.end() || !list->is_array()) {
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
    std::optional<std::string> path = decodePath(entry);
    if (!path) return std::nullopt;
    entries.insert_or_assign(*identity, DateAddedEntry{Date{seconds}, std::move(*path)});
  }
  return entries;
}

std::filesystem::path defaultDateAddedRecordFile(const char* stateHomeVariable,
                                                 const std::filesystem::path& home) {
  return xdgStateHome(stateHomeVariable, home) / "tessary" / "date-added.json";
}

DateAddedRecord::DateAddedRecord(std::filesystem::path file) : file_(std::move(file)) {
  const std::optional<std::string> text = readSmallRegularFile(file_, kMaxRecordBytes);
  if (!text) return;
  if (std::optional<DateAddedEntries> entries = decodeDateAddedRecord(*text)) {
    entries_.reserve(entries->size());
    owners_.reserve(entries->size());
    for (auto& [identity, recorded] : *entries) {
      // A path given twice (a hand-edited file) stays with the first entry read.
      const bool owns =
          !recorded.path.empty() && owners_.try_emplace(recorded.path, identity).second;
      entries_.emplace(identity,
                       Entry{recorded.added, owns ? std::move(recorded.path) : std::string(), 0});
    }
  } else {
    dirty_ = true;  // replace the corrupt file with the next write
  }
}

Date DateAddedRecord::dateAdded(const EntryIdentity& identity, const std::string& path,
                                Date firstSeen) {
  const std::lock_guard lock(mutex_);
  auto it = entries_.find(identity);
  if (it == entries_.end()) {
    const Date added = replacedDate(path, identity, nullptr).value_or(firstSeen);
    it = entries_.emplace(identity, Entry{added, {}, openPass_}).first;
    setPath(it, path);
    return added;
  }
  if (it->second.path != path && !isSecondLink(it)) {
    if (const std::optional<Date> replaced = replacedDate(path, identity, &it->second)) {
      it->second.added = *replaced;
    }
    setPath(it, path);
  }
  it->second.lastSeenPass = openPass_;
  return it->second.added;
}

void DateAddedRecord::finishPass() {
  {
    const std::lock_guard lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end();) {
      if (it->second.lastSeenPass == openPass_) {
        ++it;
        continue;
      }
      if (!it->second.path.empty()) owners_.erase(it->second.path);
      it = entries_.erase(it);
      dirty_ = true;
    }
    ++openPass_;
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
    // Seen in the open pass: an entry that arrives while a pass runs may have been listed
    // before it was there.
    auto it = entries_.find(identity);
    Date added = when;
    if (it == entries_.end()) {
      added = replacedDate(path, identity, nullptr).value_or(when);
      it = entries_.emplace(identity, Entry{added, {}, openPass_}).first;
      dirty_ = true;
    } else if (it->second.path != path) {
      added = replacedDate(path, identity, &it->second).value_or(when);
    }
    if (it->second.added != added) dirty_ = true;
    it->second.added = added;
    it->second.lastSeenPass = openPass_;
    if (it->second.path != path) setPath(it, path);
  }
  writeIfChanged();
}

std::optional<Date> DateAddedRecord::replacedDate(const std::string& path,
                                                  const EntryIdentity& identity,
                                                  const Entry* recorded) const {
  const auto owner = owners_.find(path);
  if (owner == owners_.end() || owner->second == identity) return std::nullopt;
  // An entry that comes from another name takes over only when it left that name free (a
  // temporary file renamed over the original); from a name still taken, it is a swap of
  // names or a hard link, and from an unknown name there is no telling.
  if (recorded != nullptr && (recorded->path.empty() || !isFreeName(recorded->path))) {
    return std::nullopt;
  }
  return entries_.at(owner->second).added;
}

bool DateAddedRecord::isSecondLink(Entries::const_iterator it) const {
  if (it->second.lastSeenPass != openPass_ || it->second.path.empty()) return false;
  try {
    return statEntry(it->second.path).identity == it->first;
  } catch (const std::system_error&) {
    return false;
  }
}

void DateAddedRecord::setPath(Entries::iterator it, const std::string& path) {
  if (!it->second.path.empty()) owners_.erase(it->second.path);
  const auto [owner, inserted] = owners_.try_emplace(path, it->first);
  if (!inserted) {
    entries_.at(owner->second).path.clear();
    owner->second = it->first;
  }
  it->second.path = path;
  dirty_ = true;
}

std::optional<Date> DateAddedRecord::recordedDate(const EntryIdentity& identity) const {
  const std::lock_guard lock(mutex_);
  const auto it = entries_.find(identity);
  if (it == entries_.end()) return std::nullopt;
  return it->second.added;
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
    DateAddedEntries dates;
    dates.reserve(entries_.size());
    for (const auto& [identity, entry] : entries_) {
      dates.emplace(identity, DateAddedEntry{entry.added, entry.path});
    }
    text = encodeDateAddedRecord(dates);
    dirty_ = false;
  }
  if (!replaceFileAtomically(file_, text)) {
    const std::lock_guard lock(mutex_);
    dirty_ = true;
  }
}

}  // namespace tessary
