// The bytes of a file bookmark: a small versioned binary record that names an item by its
// path and by its identity (device, inode and, where the file system keeps one, birth time).
//
// Integers little-endian:
//   "TSBK"  magic
//   u8      version (1 or 2)
//   u8      flags: bit 0 set when a birth time follows; in version 2, bit 1 set when the
//           bookmarked URL was a directory URL; no other bit may be set
//   u32     device major, u32 device minor, u64 inode
//   i64     birth time seconds, u32 nanoseconds (< 1e9)     -- only with flag bit 0
//   u32     path length, then the path's bytes: absolute, no NUL, at most kMaxBookmarkPath
// and nothing after. Version 1 records do not say whether the URL was a directory URL.
// Pure functions, any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "persistence/preferences_domain.h"

namespace tessary {

inline constexpr std::size_t kMaxBookmarkPath = 65536;

struct BirthTime {
  std::int64_t seconds = 0;
  std::uint32_t nanoseconds = 0;

  friend bool operator==(const BirthTime&, const BirthTime&) = default;
};

// Which item a path named when the bookmark was made.
struct FileIdentity {
  std::uint32_t deviceMajor = 0;
  std::uint32_t deviceMinor = 0;
  std::uint64_t inode = 0;
  std::optional<BirthTime> birthTime;  // absent where the file system keeps none

  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// Whether two identities name the same item: the same device and inode, and the same birth
// time when both have one (an inode number can be reused by a later file).
bool isSameItem(const FileIdentity& a, const FileIdentity& b);

struct BookmarkRecord {
  std::string path;  // the item's absolute path when the bookmark was made
  FileIdentity identity;
  // Whether the bookmarked URL ended with "/" (a folder, or a symbolic link to one, named
  // as a directory); absent in a version 1 record.
  std::optional<bool> directoryURL;

  friend bool operator==(const BookmarkRecord&, const BookmarkRecord&) = default;
};

// REQUIRES: record.path is absolute, has no NUL and at most kMaxBookmarkPath bytes.
Bytes encodeBookmark(const BookmarkRecord& record);
// Version 2 when record.directoryURL is set, else version 1.
// The record of bookmark bytes; nothing for anything but a well-formed version 1 or 2 record.
std::optional<BookmarkRecord> parseBookmark(const Bytes& bytes);

}  // namespace tessary
