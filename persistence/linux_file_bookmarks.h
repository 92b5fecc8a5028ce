// File bookmarks on Linux. A bookmark (bookmark_record.h) keeps the item's path and its
// identity (device, inode, birth time from statx; where the file system keeps no birth time
// the identity is device and inode). Resolving finds the same item at its stored path, or
// else among the entries of its old parent folder and of the Desktop folder (it was renamed
// or moved there: stale); it never resolves to a different file that took the old name.
// The identity is that of the entry itself: a symbolic link is not followed. The URL
// resolved to has the form of the URL bookmarked: a directory URL (final "/") exactly when
// that one was, so a link to a folder bookmarked as ".../link/" comes back as ".../link/".
// Access to a folder needs no grant on Linux, so starting and ending it do nothing.
//
// Threading: no state; any thread.
#pragma once

#include <filesystem>
#include <optional>

#include "persistence/bookmark_record.h"
#include "persistence/file_bookmarks.h"

namespace tessary {

class LinuxFileBookmarks final : public FileBookmarking {
 public:
  // REQUIRES: desktopFolder, when given, is absolute.
  explicit LinuxFileBookmarks(std::optional<std::filesystem::path> desktopFolder = std::nullopt)
      : desktopFolder_(std::move(desktopFolder)) {}

  // Throws std::system_error with the errno of statx when the item cannot be examined, and
  // with EINVAL for a URL that is not a file URL.
  Bytes createBookmark(const URL& url) override;
  std::optional<ResolvedBookmark> resolveBookmark(const Bytes& bookmark) override;
  void startAccessing(const URL&) override {}
  void stopAccessing(const URL&) override {}

 private:
  std::optional<std::filesystem::path> desktopFolder_;
};

}  // namespace tessary
