// The date-added record: when each entry joined the Desktop folder. Linux file systems keep
// no such date, so the program keeps it, per entry identity (device, inode and, where the file
// system reports it, birth time) together with the entry's path, in one JSON file under
// $XDG_STATE_HOME/tessary/.
//
// How a date gets in:
//   - the Desktop monitor reports an entry created in or moved into the folder
//     (entryArrived): the time of that event;
//   - the inventory meets an entry that has no date yet (dateAdded): the entry's
//     status-change time, which a creation or a rename into the folder sets. It is recorded
//     at once, so a later edit of the file (which moves its ctime) keeps its place.
// A rename within the folder onto a free name keeps the identity and so the date.
//
// A save by replacement: many programs save a file by writing a temporary file and renaming
// it over the original, which gives the file a new identity. So when an identity turns up at
// a path whose recorded owner (another identity) is no longer there, it takes over the
// owner's date, and the owner loses the path (its entry stays until a pass drops it, so an
// owner that only moved to another name keeps its own date). This holds for an identity met
// for the first time (by the inventory or the monitor), and for one recorded at another
// name (the temporary file the monitor reported) when that name is now free; an identity
// that left a name still taken (two files swapped their names, or hard links) keeps its own
// date. A file deleted and an unrelated new one created under its name inherit the date the
// same way as long as the deleted one is still recorded, that is until the next pass over
// the whole folder: a window of at most one arrangement.
//
// How a date goes out: every entry the inventory asks for (dateAdded) or the monitor reports
// (entryArrived) counts as seen in the open pass; the reader of the inventory closes the pass
// after it has read the whole folder (finishPass), and the record drops the entries not seen
// in it. A pass that failed half-way is not closed: the next one goes on marking in the same
// pass, so an entry is never dropped for having been missed.
//
// The record lives in an SQLite database (desktop/state_database.h), which holds one row per
// entry. Each change is written in one transaction of only the rows that changed (a pass that
// changes nothing writes nothing), when a pass closes or an entry arrives; so two processes
// that update the record at once lose neither's rows, and a process killed at any moment
// leaves the record as its last write left it. A record file of an earlier version
// ("date-added.json" beside the database, version 1 without paths or version 2) is imported
// once when the database is made and then kept as "date-added.json.imported"; its version 1
// entries get their paths as the next pass meets them. A database that cannot be used is moved
// aside with a log entry and the record starts afresh; one that cannot be read or written at
// all leaves the record working in memory, the write retried with the next change. Nothing
// here throws a file error.
//
// Threads: the monitor's thread calls entryArrived, the inventory's thread the rest; every
// operation takes the record's lock. The database write happens outside that lock, so a slow
// disk does not hold up the inventory (the one look-up under the lock, whether a name is free,
// happens only when an entry turns up at another name).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/date.h"
#include "desktop/desktop_arrivals.h"
#include "desktop/entry_status.h"
#include "desktop/state_database.h"

namespace tessary {

// One entry of the record file: the date and the path the identity was last seen at.
struct DateAddedEntry {
  Date added;
  std::string path;  // absolute, no final "/"; empty when not known (a version 1 record)

  friend bool operator==(const DateAddedEntry&, const DateAddedEntry&) = default;
};

using DateAddedEntries = std::unordered_map<EntryIdentity, DateAddedEntry, EntryIdentityHash>;

// The entries of a record file of an earlier version (JSON, version 1 or 2), or nothing for
// any text that is not a well-formed record file. An identity given twice takes its last
// values.
std::optional<DateAddedEntries> decodeDateAddedRecord(std::string_view text);

// $XDG_STATE_HOME/tessary/date-added.db, given the variable's value (or null) and the home
// directory. REQUIRES: home is absolute.
std::filesystem::path defaultDateAddedRecordFile(const char* stateHomeVariable,
                                                 const std::filesystem::path& home);

class DateAddedRecord final : public DesktopArrivalRecording {
 public:
  // Reads the record from the database, once (importing an earlier version's file beside it
  // into a new one); a database that cannot be read gives an empty record. log may be null.
  explicit DateAddedRecord(std::filesystem::path database, std::shared_ptr<LogSink> log = nullptr);
  ~DateAddedRecord() override;

  // The date the entry with identity, found at path (absolute, no final "/"), joined the
  // folder; the entry counts as seen in the open pass. An entry met for the first time is
  // recorded with firstSeen (its status-change time), or with the date of the entry it
  // replaced at path. Not written to the database until the next finishPass or arrival.
  // Never fails.
  Date dateAdded(const EntryIdentity& identity, const std::string& path, Date firstSeen);

  // Closes the open pass, which covered the whole folder: drops the entries not seen in it
  // and writes the rows that changed since the last write.
  void finishPass();

  // Stats path (without following a final symbolic link) and records `when` for its identity
  // (or, when it replaced another entry at path, that entry's date); an entry that is already
  // gone is ignored. Writes the rows that changed.
  void entryArrived(const std::string& path, Date when) override;

  // The recorded date of identity, if any. For inspection.
  std::optional<Date> recordedDate(const EntryIdentity& identity) const;
  // Every entry with its date and path (empty when it has none). For inspection.
  DateAddedEntries entries() const;
  std::size_t size() const;
  // How many rows have been written (inserted, changed or deleted) so far. For inspection.
  std::uint64_t rowsWritten() const;

 private:
  struct Entry {
    Date added;
    std::string path;  // empty: not known
    std::uint64_t lastSeenPass = 0;
  };
  using Entries = std::unordered_map<EntryIdentity, Entry, EntryIdentityHash>;

  // Writes the rows that changed. REQUIRES: mutex_ not held.
  void writeChanges();

  // The rest REQUIRE mutex_ held.
  // Adds an entry without a path, seen in the open pass.
  Entries::iterator add(const EntryIdentity& identity, Date added);
  // The date of the entry recorded at path that identity, found there now, replaced, if
  // identity takes it over. recorded: identity's entry, null when it is met for the first
  // time.
  std::optional<Date> replacedDate(const std::string& path, const EntryIdentity& identity,
                                   const Entry* recorded) const;
  // Whether the entry, found at another path than its recorded one, is only a second hard
  // link of it met in the same pass (it keeps its path).
  bool isSecondLink(const EntryIdentity& identity, const Entry& entry) const;
  // Gives path to the entry; the entry that had it keeps its date and loses its path.
  // REQUIRES: path not empty.
  void setPath(Entries::iterator entry, const std::string& path);
  // Drops the entry's path.
  void dropPath(Entries::iterator entry);
  // Fills an empty record from the database.
  void load(SqliteDatabase& database);

  mutable std::mutex mutex_;  // guards everything below but writeMutex_ and database_
  Entries entries_;
  std::unordered_map<std::string, EntryIdentity> owners_;  // exactly one owner per path
  // The entries whose rows are to be written: an entry that is no longer in entries_ has
  // its row deleted.
  std::unordered_set<EntryIdentity, EntryIdentityHash> changed_;
  std::uint64_t openPass_ = 1;  // the number of the pass that entries are being marked in
  std::uint64_t rowsWritten_ = 0;
  std::mutex writeMutex_;  // one write at a time, each of the latest entries; guards below
  StateDatabaseFile database_;
  // The database the rows were last loaded from or written to; every row is written to
  // another one (a database made afresh).
  std::uint64_t writtenGeneration_ = 0;
};

}  // namespace tessary
