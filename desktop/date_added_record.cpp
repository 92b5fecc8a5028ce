#include "desktop/date_added_record.h"

#include <cerrno>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <system_error>
#include <utility>

#include "core/url.h"
#include "core/xdg_dirs.h"

namespace tessary {
namespace {

using nlohmann::json;

constexpr std::string_view kLogCategory = "record";

// Version 2 of the earlier record file added each entry's path ("url"); version 1 files are
// still imported.
constexpr int kRecordVersion = 2;
constexpr int kFirstRecordVersion = 1;
// Room for well over a million entries.
constexpr std::size_t kMaxRecordFileBytes = std::size_t{256} << 20;

// One row per identity; a birth time's nanoseconds of -1 is none. Device and inode are kept as
// the 64-bit integers SQLite holds (their bits, as signed numbers). A path is its bytes, or
// NULL when not known; no two rows share one.
constexpr const char* kSchema = R"(
  CREATE TABLE date_added (
    device INTEGER NOT NULL,
    inode INTEGER NOT NULL,
    birth_seconds INTEGER NOT NULL,
    birth_nanoseconds INTEGER NOT NULL,
    added REAL NOT NULL,
    path BLOB UNIQUE,
    PRIMARY KEY (device, inode, birth_seconds, birth_nanoseconds)
  ) WITHOUT ROWID;
)";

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

// Reads an earlier version's record file, calling sink(identity, added, path) for each entry
// in file order; false (the sink may have been called for some entries) when the text is not
// a well-formed record file.
template <typename Sink>
bool scanRecordFile(std::string_view text, Sink&& sink) {
  const json document = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!document.is_object()) return false;
  const auto version = document.find("version");
  const auto list = document.find("entries");
  if (version == document.end() || !version->is_number_integer() ||
      (*version != kRecordVersion && *version != kFirstRecordVersion) ||
      list == document.end() || !list->is_array()) {
    return false;
  }
  for (const json& entry : *list) {
    if (!entry.is_object()) return false;
    const std::optional<EntryIdentity> identity = decodeIdentity(entry);
    const auto added = entry.find("added");
    if (!identity || added == entry.end() || !added->is_number()) return false;
    const double seconds = added->get<double>();
    if (!std::isfinite(seconds)) return false;
    const std::optional<std::string> path = decodePath(entry);
    if (!path) return false;
    sink(*identity, Date{seconds}, *path);
  }
  return true;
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

// The identity's key columns, bound from parameter `first` on.
void bindIdentity(SqliteStatement& statement, int first, const EntryIdentity& identity) {
  statement.bind(first, static_cast<std::int64_t>(identity.device))
      .bind(first + 1, static_cast<std::int64_t>(identity.inode))
      .bind(first + 2, identity.birthTime ? identity.birthTime->seconds : std::int64_t{0})
      .bind(first + 3, identity.birthTime
                           ? static_cast<std::int64_t>(identity.birthTime->nanoseconds)
                           : std::int64_t{-1});
}

// The statements of one write transaction.
class RowWriter {
 public:
  explicit RowWriter(SqliteDatabase& database)
      : takePath_(database.prepare(
            "UPDATE date_added SET path = NULL WHERE path = ?5 AND NOT (device = ?1 AND "
            "inode = ?2 AND birth_seconds = ?3 AND birth_nanoseconds = ?4)")),
        upsert_(database.prepare(
            "INSERT INTO date_added (device, inode, birth_seconds, birth_nanoseconds, added, "
            "path) VALUES (?1, ?2, ?3, ?4, ?6, ?5) ON CONFLICT DO UPDATE SET added = "
            "excluded.added, path = excluded.path")),
        erase_(database.prepare(
            "DELETE FROM date_added WHERE device = ?1 AND inode = ?2 AND birth_seconds = ?3 AND "
            "birth_nanoseconds = ?4")) {}

  // The entry's row; another row that had its path loses it.
  void put(const EntryIdentity& identity, Date added, std::string_view path) {
    if (!path.empty()) {
      bindIdentity(takePath_, 1, identity);
      takePath_.bindBlob(5, path).run();
    }
    bindIdentity(upsert_, 1, identity);
    if (path.empty()) {
      upsert_.bindNull(5);
    } else {
      upsert_.bindBlob(5, path);
    }
    upsert_.bind(6, added.secondsSince1970).run();
  }

  void erase(const EntryIdentity& identity) {
    bindIdentity(erase_, 1, identity);
    erase_.run();
  }

 private:
  SqliteStatement takePath_;
  SqliteStatement upsert_;
  SqliteStatement erase_;
};

// Fills a new database from an earlier version's record file: in file order, an identity
// given twice keeps its first place and its last values, and a path given twice stays with
// the first entry that has it.
bool importRecordFile(SqliteDatabase& database, const std::string& text) {
  struct Read {
    EntryIdentity identity;
    Date added;
    std::string path;
  };
  std::vector<Read> read;
  std::unordered_map<EntryIdentity, std::size_t, EntryIdentityHash> places;
  const bool wellFormed =
      scanRecordFile(text, [&](const EntryIdentity& identity, Date added, std::string path) {
        const auto [place, first] = places.emplace(identity, read.size());
        if (first) {
          read.push_back({identity, added, std::move(path)});
        } else {
          read[place->second].added = added;
          read[place->second].path = std::move(path);
        }
      });
  if (!wellFormed) return false;
  std::unordered_set<std::string> taken;
  RowWriter writer(database);
  for (Read& entry : read) {
    if (!entry.path.empty() && !taken.insert(entry.path).second) entry.path.clear();
    writer.put(entry.identity, entry.added, entry.path);
  }
  return true;
}

}  // namespace

std::optional<DateAddedEntries> decodeDateAddedRecord(std::string_view text) {
  DateAddedEntries entries;
  const bool wellFormed =
      scanRecordFile(text, [&](const EntryIdentity& identity, Date added, std::string path) {
        entries.insert_or_assign(identity, DateAddedEntry{added, std::move(path)});
      });
  if (!wellFormed) return std::nullopt;
  return entries;
}

std::filesystem::path defaultDateAddedRecordFile(const char* stateHomeVariable,
                                                 const std::filesystem::path& home) {
  return xdgStateHome(stateHomeVariable, home) / "tessary" / "date-added.db";
}

DateAddedRecord::DateAddedRecord(std::filesystem::path database, std::shared_ptr<LogSink> log)
    : database_(
          StateDatabaseDescription{
              .file = database,
              .schema = kSchema,
              .importFile = std::filesystem::path(database).replace_extension(".json"),
              .fill =
                  [](SqliteDatabase& db, const std::optional<std::string>& text) {
                    return !text || importRecordFile(db, *text);
                  },
              .maxImportBytes = kMaxRecordFileBytes,
              .logCategory = kLogCategory,
          },
          std::move(log)) {
  try {
    database_.run([&](SqliteDatabase& db) {
      entries_.clear();
      owners_.clear();
      load(db);
    });
    writtenGeneration_ = database_.generation();
  } catch (const std::system_error&) {
    // The database could not be read: the record starts empty, and its first write goes to
    // whatever database can be opened then, in full.
    entries_.clear();
    owners_.clear();
  }
}

DateAddedRecord::~DateAddedRecord() = default;

void DateAddedRecord::load(SqliteDatabase& database) {
  SqliteStatement rows = database.prepare(
      "SELECT device, inode, birth_seconds, birth_nanoseconds, added, path FROM date_added");
  while (rows.step()) {
    EntryIdentity identity{static_cast<std::uint64_t>(rows.integer(0)),
                           static_cast<std::uint64_t>(rows.integer(1)), std::nullopt};
    const std::int64_t nanoseconds = rows.integer(3);
    if (nanoseconds >= 0 && nanoseconds < 1'000'000'000) {
      identity.birthTime = FileTimestamp{rows.integer(2), static_cast<std::uint32_t>(nanoseconds)};
    }
    Entry entry{Date{rows.real(4)}, std::string(rows.blob(5)), 0};
    if (!entry.path.empty() && !owners_.emplace(entry.path, identity).second) entry.path.clear();
    entries_.insert_or_assign(identity, std::move(entry));
  }
}

DateAddedRecord::Entries::iterator DateAddedRecord::add(const EntryIdentity& identity,
                                                        Date added) {
  changed_.insert(identity);
  return entries_.insert_or_assign(identity, Entry{added, {}, openPass_}).first;
}

Date DateAddedRecord::dateAdded(const EntryIdentity& identity, const std::string& path,
                                Date firstSeen) {
  const std::lock_guard lock(mutex_);
  auto entry = entries_.find(identity);
  if (entry == entries_.end()) {
    const Date added = replacedDate(path, identity, nullptr).value_or(firstSeen);
    entry = add(identity, added);
    setPath(entry, path);
    return added;
  }
  if (entry->second.path != path && !isSecondLink(identity, entry->second)) {
    if (const std::optional<Date> replaced = replacedDate(path, identity, &entry->second)) {
      entry->second.added = *replaced;
    }
    setPath(entry, path);
  }
  entry->second.lastSeenPass = openPass_;
  return entry->second.added;
}

void DateAddedRecord::finishPass() {
  {
    const std::lock_guard lock(mutex_);
    for (auto entry = entries_.begin(); entry != entries_.end();) {
      if (entry->second.lastSeenPass == openPass_) {
        ++entry;
        continue;
      }
      if (!entry->second.path.empty()) owners_.erase(entry->second.path);
      changed_.insert(entry->first);
      entry = entries_.erase(entry);
    }
    ++openPass_;
  }
  writeChanges();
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
    auto entry = entries_.find(identity);
    Date added = when;
    if (entry == entries_.end()) {
      added = replacedDate(path, identity, nullptr).value_or(when);
      entry = add(identity, added);
    } else if (entry->second.path != path) {
      added = replacedDate(path, identity, &entry->second).value_or(when);
    }
    if (entry->second.added != added) changed_.insert(identity);
    entry->second.added = added;
    entry->second.lastSeenPass = openPass_;
    if (entry->second.path != path) setPath(entry, path);
  }
  writeChanges();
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

bool DateAddedRecord::isSecondLink(const EntryIdentity& identity, const Entry& entry) const {
  if (entry.lastSeenPass != openPass_ || entry.path.empty()) return false;
  try {
    return statEntry(entry.path).identity == identity;
  } catch (const std::system_error&) {
    return false;
  }
}

void DateAddedRecord::dropPath(Entries::iterator entry) {
  if (entry->second.path.empty()) return;
  owners_.erase(entry->second.path);
  entry->second.path.clear();
  changed_.insert(entry->first);
}

void DateAddedRecord::setPath(Entries::iterator entry, const std::string& path) {
  dropPath(entry);
  const auto [owner, free] = owners_.try_emplace(path, entry->first);
  if (!free) {
    const auto previous = entries_.find(owner->second);
    if (previous != entries_.end()) {
      previous->second.path.clear();
      changed_.insert(previous->first);
    }
    owner->second = entry->first;
  }
  entry->second.path = path;
  changed_.insert(entry->first);
}

std::optional<Date> DateAddedRecord::recordedDate(const EntryIdentity& identity) const {
  const std::lock_guard lock(mutex_);
  const auto entry = entries_.find(identity);
  if (entry == entries_.end()) return std::nullopt;
  return entry->second.added;
}

DateAddedEntries DateAddedRecord::entries() const {
  const std::lock_guard lock(mutex_);
  DateAddedEntries entries;
  entries.reserve(entries_.size());
  for (const auto& [identity, entry] : entries_) {
    entries.emplace(identity, DateAddedEntry{entry.added, entry.path});
  }
  return entries;
}

std::size_t DateAddedRecord::size() const {
  const std::lock_guard lock(mutex_);
  return entries_.size();
}

std::uint64_t DateAddedRecord::rowsWritten() const {
  const std::lock_guard lock(mutex_);
  return rowsWritten_;
}

void DateAddedRecord::writeChanges() {
  const std::lock_guard writeLock(writeMutex_);
  struct Row {
    EntryIdentity identity;
    std::optional<Entry> entry;  // nothing: the row goes
  };
  // Gathers the rows to write: the changed ones, or every one for a database not written to
  // before. REQUIRES: mutex_ held.
  const auto gather = [this](bool all) {
    std::vector<Row> rows;
    if (all) {
      for (const auto& [identity, entry] : entries_) rows.push_back({identity, entry});
    }
    for (const EntryIdentity& identity : changed_) {
      const auto entry = entries_.find(identity);
      if (entry == entries_.end()) {
        rows.push_back({identity, std::nullopt});
      } else if (!all) {
        rows.push_back({identity, entry->second});
      }
    }
    changed_.clear();
    return rows;
  };
  std::vector<Row> rows;
  {
    const std::lock_guard lock(mutex_);
    if (changed_.empty()) return;
    rows = gather(false);
  }
  try {
    database_.run([&](SqliteDatabase& database) {
      if (database_.generation() != writtenGeneration_) {
        const std::lock_guard lock(mutex_);
        for (const Row& row : rows) changed_.insert(row.identity);
        rows = gather(true);
      }
      SqliteDatabase::Transaction transaction(database);
      RowWriter writer(database);
      for (const Row& row : rows) {
        if (row.entry) {
          writer.put(row.identity, row.entry->added, row.entry->path);
        } else {
          writer.erase(row.identity);
        }
      }
      transaction.commit();
      writtenGeneration_ = database_.generation();
    });
    const std::lock_guard lock(mutex_);
    rowsWritten_ += rows.size();
  } catch (const std::system_error&) {
    // Written with the next change or pass.
    const std::lock_guard lock(mutex_);
    for (const Row& row : rows) changed_.insert(row.identity);
  }
}

}  // namespace tessary
