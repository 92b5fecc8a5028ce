// One file-system request for everything the inventory and the date-added record need to
// know of a folder entry: its identity, its dates, its size and whether it is a directory. The entry
// itself is asked, not what a symbolic link points to, so a dangling link reads like any
// other entry. Any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/date.h"

namespace tessary {

// A file-system timestamp, exactly as the kernel reports it.
struct FileTimestamp {
  std::int64_t seconds = 0;
  std::uint32_t nanoseconds = 0;

  friend bool operator==(const FileTimestamp&, const FileTimestamp&) = default;
};

// What names one file across renames: the same object keeps it, a new file gets a new one
// (the birth time tells a reused inode number apart where the file system reports it).
struct EntryIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::optional<FileTimestamp> birthTime;

  friend bool operator==(const EntryIdentity&, const EntryIdentity&) = default;
};

struct EntryIdentityHash {
  std::size_t operator()(const EntryIdentity& identity) const noexcept;
};

struct EntryStatus {
  EntryIdentity identity;
  Date statusChange;              // ctime
  std::optional<Date> birthTime;  // when the file system reports it
  bool isDirectory = false;
  Date modification;              // mtime
  std::uint64_t size = 0;         // in bytes
};

// One statx of path that does not follow a final symbolic link. Throws
// std::system_error(errno, generic_category) when it fails. The std::string form refuses a
// path holding a NUL (EINVAL), which would name another file.
EntryStatus statEntry(const std::string& path);
// The same for name relative to the open folder folderFd (AT_FDCWD: the working directory).
EntryStatus statEntryAt(int folderFd, const char* name);

}  // namespace tessary
