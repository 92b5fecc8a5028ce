// File bookmarks on Linux; see linux_file_bookmarks.h.
#include "persistence/linux_file_bookmarks.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "base/file_descriptor.h"
#include "base/system_error.h"

namespace tessary {
namespace fs = std::filesystem;
namespace {

struct Examined {
  FileIdentity identity;
  bool isDirectory = false;
};

// The identity of the entry at path, relative to folder (AT_FDCWD for an absolute path);
// the errno when there is none.
std::optional<Examined> examine(int folder, const char* path, int& error) {
  struct statx status {};
  if (::statx(folder, path, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
              STATX_TYPE | STATX_INO | STATX_BTIME, &status) != 0) {
    error = errno;
    return std::nullopt;
  }
  Examined examined;
  examined.identity.deviceMajor = status.stx_dev_major;
  examined.identity.deviceMinor = status.stx_dev_minor;
  examined.identity.inode = status.stx_ino;
  if ((status.stx_mask & STATX_BTIME) != 0) {
    examined.identity.birthTime = BirthTime{status.stx_btime.tv_sec, status.stx_btime.tv_nsec};
  }
  examined.isDirectory = S_ISDIR(status.stx_mode);
  return examined;
}

std::optional<Examined> examine(const std::string& path) {
  int error = 0;
  return examine(AT_FDCWD, path.c_str(), error);
}

// The folder's path in one spelling: lexically normal, no final separator.
fs::path folderPath(const fs::path& folder) {
  fs::path normal = folder.lexically_normal();
  if (!normal.has_filename() && normal != normal.root_path()) normal = normal.parent_path();
  return normal;
}

// The URL of the item found at path: in the form it was bookmarked in, or for a record that
// does not tell, a directory URL when the entry itself is a folder.
URL resolvedURL(const std::string& path, const BookmarkRecord& record, const Examined& found) {
  return URL::fileURL(path, record.directoryURL.value_or(found.isDirectory));
}

// The entry of folder that is the item, if any.
std::optional<ResolvedBookmark> findIn(const fs::path& folder, const BookmarkRecord& record) {
  const FolderListing listing(folder.c_str());
  if (listing.get() == nullptr) return std::nullopt;
  while (const dirent* entry = ::readdir(listing.get())) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    int error = 0;
    const std::optional<Examined> examined = examine(::dirfd(listing.get()), entry->d_name, error);
    if (examined && isSameItem(examined->identity, record.identity)) {
      return ResolvedBookmark{resolvedURL((folder / name).string(), record, *examined),
                              /*isStale=*/true};
    }
  }
  return std::nullopt;
}

}  // namespace

Bytes LinuxFileBookmarks::createBookmark(const URL& url) {
  if (!url.isFileURL()) throwSystemError(EINVAL);
  const std::string path = url.path();
  if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos ||
      path.size() > kMaxBookmarkPath) {
    throwSystemError(EINVAL);
  }
  int error = 0;
  const std::optional<Examined> examined = examine(AT_FDCWD, path.c_str(), error);
  if (!examined) throwSystemError(error);
  return encodeBookmark(BookmarkRecord{path, examined->identity, url.hasDirectoryPath()});
}

std::optional<ResolvedBookmark> LinuxFileBookmarks::resolveBookmark(const Bytes& bookmark) {
  const std::optional<BookmarkRecord> record = parseBookmark(bookmark);
  if (!record) return std::nullopt;

  if (const std::optional<Examined> there = examine(record->path);
      there && isSameItem(there->identity, record->identity)) {
    return ResolvedBookmark{resolvedURL(record->path, *record, *there), /*isStale=*/false};
  }

  std::vector<fs::path> folders{folderPath(fs::path(record->path).parent_path())};
  if (desktopFolder_ && folderPath(*desktopFolder_) != folders.front()) {
    folders.push_back(folderPath(*desktopFolder_));
  }
  for (const fs::path& folder : folders) {
    if (std::optional<ResolvedBookmark> found = findIn(folder, *record)) return found;
  }
  return std::nullopt;
}

}  // namespace tessary
