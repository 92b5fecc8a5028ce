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
// The file is replaced atomically (temporary file, fsync, rename), and only when something
// changed. A file that is missing, unreadable or corrupt counts as an empty record and is
// replaced by the next write; a write that fails is retried with the next change or pass. A
// file of version 1 (without paths) is read too; its entries get their paths as the next
// pass meets them. Nothing here throws a file error.
//
// Threads: the monitor's thread calls entryArrived, the inventory's thread the rest; every
// operation takes the record's lock. The file write happens outside that lock, so a slow disk
// does not hold up the inventory (the one look-up under the lock, whether a name is free,
// happens only when an entry turns up at another name).
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/date.h"
#include "desktop/desktop_arrivals.h"
#include "desktop/entry_status.h"
#include "desktop/open_index.h"

namespace tessary {

// One entry of the record file: the date and the path the identity was last seen at.
struct DateAddedEntry {
  Date added;
  std::string path;  // absolute, no final "/"; empty when not known (a version 1 record)

  friend bool operator==(const DateAddedEntry&, const DateAddedEntry&) = default;
};

using DateAddedEntries = std::unordered_map<EntryIdentity, DateAddedEntry, EntryIdentityHash>;

// The record file's text for entries, and back. decode returns nothing for any text that is
// not a well-formed record (the caller then starts empty).
std::string encodeDateAddedRecord(const DateAddedEntries& entries);
std::optional<DateAddedEntries> decodeDateAddedRecord(std::string_view text);
// The same decoding, always through a full JSON document (decodeDateAddedRecord reads the
// encoder's own form without one). Both give the same answer for every text.
std::optional<DateAddedEntries> decodeDateAddedRecordDocument(std::string_view text);
// The decoding of exactly the text the encoder writes (its spacing, member order, number
// forms and URL spelling): the entries decodeDateAddedRecordDocument gives, or nothing for
// any other text, well-formed or not. The record reads its file this way first.
std::optional<DateAddedEntries> decodeWrittenDateAddedRecord(std::string_view text);

// $XDG_STATE_HOME/tessary/date-added.json, given the variable's value (or null) and the home
// directory. REQUIRES: home is absolute.
std::filesystem::path defaultDateAddedRecordFile(const char* stateHomeVariable,
                                                 const std::filesystem::path& home);

class DateAddedRecord final : public DesktopArrivalRecording {
 public:
  // Reads the record from file, once; a missing or corrupt file reads as empty.
  explicit DateAddedRecord(std::filesystem::path file);

  // The date the entry with identity, found at path (absolute, no final "/"), joined the
  // folder; the entry counts as seen in the open pass. An entry met for the first time is
  // recorded with firstSeen (its status-change time), or with the date of the entry it
  // replaced at path. Not written to the file until the next finishPass or arrival. Never
  // fails.
  Date dateAdded(const EntryIdentity& identity, const std::string& path, Date firstSeen);

  // Closes the open pass, which covered the whole folder: drops the entries not seen in it
  // and writes the file when anything changed since the last write.
  void finishPass();

  // Stats path (without following a final symbolic link) and records `when` for its identity
  // (or, when it replaced another entry at path, that entry's date); an entry that is already
  // gone is ignored. Writes the file when anything changed.
  void entryArrived(const std::string& path, Date when) override;

  // The recorded date of identity, if any. For inspection.
  std::optional<Date> recordedDate(const EntryIdentity& identity) const;
  // Every entry with its date and path (empty when it has none). For inspection.
  DateAddedEntries entries() const;
  std::size_t size() const;

 private:
  // Writes the current entries if they changed. REQUIRES: mutex_ not held.
  void writeIfChanged();

  // One identity's entry. Its path lives in paths_ (every entry's in one block, so loading
  // and dropping the record allocate little), spelled as in the record file's URLs (the
  // part after "file://"), which is one-to-one with the path; a spelling of length 0 is no
  // path.
  // The identity is kept in its fields, so that an entry takes 56 bytes. REQUIRES: a birth
  // time's nanoseconds below 10^9 (as the kernel and the file give them).
  struct Entry {
    static constexpr std::uint32_t kNoBirth = UINT32_MAX;

    Entry(const EntryIdentity& identity, Date added, std::uint64_t lastSeenPass)
        : device(identity.device),
          inode(identity.inode),
          birthSeconds(identity.birthTime ? identity.birthTime->seconds : 0),
          added(added),
          lastSeenPass(lastSeenPass),
          birthNanoseconds(identity.birthTime ? identity.birthTime->nanoseconds : kNoBirth) {}

    EntryIdentity identity() const {
      EntryIdentity identity{device, inode, std::nullopt};
      if (birthNanoseconds != kNoBirth) {
        identity.birthTime = FileTimestamp{birthSeconds, birthNanoseconds};
      }
      return identity;
    }
    bool is(const EntryIdentity& identity) const {
      return device == identity.device && inode == identity.inode &&
             (identity.birthTime ? birthSeconds == identity.birthTime->seconds &&
                                       birthNanoseconds == identity.birthTime->nanoseconds
                                 : birthNanoseconds == kNoBirth);
    }

    std::uint64_t device;
    std::uint64_t inode;
    std::int64_t birthSeconds;
    Date added;
    std::uint64_t lastSeenPass;
    std::uint32_t birthNanoseconds;  // below 10^9, or kNoBirth
    std::uint32_t pathStart = 0;
    std::uint32_t pathSize = 0;
    std::uint32_t pathHash = 0;  // the index's part of the hash of the path's spelling
  };
  static constexpr std::uint32_t kNone = OpenIndex::kNone;

  // The rest REQUIRE mutex_ held.
  // The spelling of the entry's path.
  std::string_view pathOf(const Entry& entry) const {
    return std::string_view(paths_).substr(entry.pathStart, entry.pathSize);
  }
  // Whether the entry's path is path.
  bool isAt(const Entry& entry, std::string_view path) const;
  // The spelling of path, in spelling_ (valid until the next call).
  std::string_view spell(std::string_view path) const;
  std::uint32_t find(const EntryIdentity& identity) const;
  // The entry whose path is spelled so, or kNone.
  std::uint32_t ownerOfSpelled(std::string_view spelled) const;
  // Adds an entry without a path, seen in the open pass; its number.
  std::uint32_t add(const EntryIdentity& identity, Date added);
  // The date of the entry recorded at path that identity, found there now, replaced, if
  // identity takes it over. recorded: identity's entry, null when it is met for the first
  // time.
  std::optional<Date> replacedDate(std::string_view path, const EntryIdentity& identity,
                                   const Entry* recorded) const;
  // Whether the entry `number`, found at another path than its recorded one, is only a
  // second hard link of it met in the same pass (it keeps its path).
  bool isSecondLink(std::uint32_t number) const;
  // Gives path to the entry `number`; the entry that had it keeps its date and loses its
  // path. REQUIRES: path not empty.
  void setPath(std::uint32_t number, std::string_view path);
  // Drops the path of the entry `number` (from the entry and the path index).
  void dropPath(std::uint32_t number);
  // Keeps the entries that keep(entry) holds for, in their order, with their paths copied
  // into a fresh block; rebuilds both indexes.
  template <typename Keep>
  void rebuild(Keep&& keep);
  // Fills an empty record with the entries of the file's text, in file order: an identity
  // given twice keeps its first place and its last values; a path given twice stays with
  // the first entry.
  void load(std::string_view text);
  // Indexes the entries just read from the file, merging those of one identity (first place,
  // last values) and giving each path to its first entry.
  void indexLoaded();
  // Merges one entry read from the file into those indexed so far, its path spelled at
  // pathStart in paths_.
  void loadEntry(const EntryIdentity& identity, Date added, std::size_t pathStart,
                 std::size_t pathSize, std::uint32_t pathHash);

  const std::filesystem::path file_;
  mutable std::mutex mutex_;  // guards everything below but writeMutex_
  std::vector<Entry> entries_;
  std::string paths_;  // the spelled paths of entries_ and of dropped ones
  mutable std::string spelling_;      // spell's buffer
  std::size_t livePathBytes_ = 0;     // how much of paths_ entries_ still use
  OpenIndex byIdentity_;              // every entry by identity
  mutable std::uint32_t nextGuess_ = 0;  // the entry find tries before byIdentity_
  // Every entry with a path, by path: exactly one owner per path.
  OpenIndex byPath_;
  std::uint64_t openPass_ = 1;  // the number of the pass that entries are being marked in
  bool dirty_ = false;
  std::mutex writeMutex_;  // one file write at a time, each with the latest entries
};

}  // namespace tessary
