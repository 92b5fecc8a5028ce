// The date-added record: when each entry joined the Desktop folder. Linux file systems keep
// no such date, so the program keeps it, per entry identity (device, inode and, where the file
// system reports it, birth time), in one JSON file under $XDG_STATE_HOME/tessary/.
//
// How a date gets in:
//   - the Desktop monitor reports an entry created in or moved into the folder
//     (entryArrived): the time of that event;
//   - the inventory meets an entry that has no date yet (dateAdded): the entry's
//     status-change time, which a creation or a rename into the folder sets. It is recorded
//     at once, so a later edit of the file (which moves its ctime) keeps its place.
// A rename within the folder keeps the identity and so the date.
//
// How a date goes out: the reader of the inventory hands over, after each full pass over the
// folder, every identity it met (finishPass); the record drops the others, except those that
// arrived since the previous pass (an entry may arrive while a pass runs).
//
// The file is replaced atomically (temporary file, fsync, rename), and only when something
// changed. A file that is missing, unreadable or corrupt counts as an empty record and is
// replaced by the next write; a write that fails is retried with the next change or pass.
// Nothing here throws a file error.
//
// Threads: the monitor's thread calls entryArrived, the inventory's thread the rest; every
// operation takes the record's lock. The file write happens outside that lock, so a slow disk
// does not hold up the inventory.
#pragma once

#include <filesystem>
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

namespace tessary {

using DateAddedEntries = std::unordered_map<EntryIdentity, Date, EntryIdentityHash>;

// The record file's text for entries, and back. decode returns nothing for any text that is
// not a well-formed record (the caller then starts empty).
std::string encodeDateAddedRecord(const DateAddedEntries& entries);
std::optional<DateAddedEntries> decodeDateAddedRecord(std::string_view text);

// $XDG_STATE_HOME/tessary/date-added.json, given the variable's value (or null) and the home
// directory. REQUIRES: home is absolute.
std::filesystem::path defaultDateAddedRecordFile(const char* xdgStateHome,
                                                 const std::filesystem::path& home);

class DateAddedRecord final : public DesktopArrivalRecording {
 public:
  // Reads the record from file, once; a missing or corrupt file reads as empty.
  explicit DateAddedRecord(std::filesystem::path file);

  // The date the entry joined the folder. An entry met for the first time is recorded with
  // firstSeen (its status-change time), which is returned. Not written to the file until the
  // next finishPass or arrival. Never fails.
  Date dateAdded(const EntryIdentity& identity, Date firstSeen);

  // Ends one full pass over the folder: drops the entries not in seen (nor arrived since the
  // previous pass) and writes the file when anything changed since the last write.
  void finishPass(const std::vector<EntryIdentity>& seen);

  // Stats path (without following a final symbolic link) and records `when` for its identity;
  // an entry that is already gone is ignored. Writes the file when the date changed.
  void entryArrived(const std::string& path, Date when) override;

  // The recorded date of identity, if any. For inspection.
  std::optional<Date> recordedDate(const EntryIdentity& identity) const;
  std::size_t size() const;

 private:
  // Writes the current entries if they changed. REQUIRES: mutex_ not held.
  void writeIfChanged();

  const std::filesystem::path file_;
  mutable std::mutex mutex_;  // guards entries_, arrivedSincePass_, dirty_
  DateAddedEntries entries_;
  std::unordered_set<EntryIdentity, EntryIdentityHash> arrivedSincePass_;
  bool dirty_ = false;
  std::mutex writeMutex_;  // one file write at a time, each with the latest entries
};

}  // namespace tessary
