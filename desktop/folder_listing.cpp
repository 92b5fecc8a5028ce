/*
 * Opens a folder, walks its entries in one pass and turns each name into a file URL that records
 * whether it is a directory. The descriptor belongs to one owner at a time, first the wrapper and
 * then the stream, so an exception at any step still closes it once. Failures to open or read are
 * thrown, so no partial list is returned.
 */
#include "desktop/folder_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>

#include "base/file_descriptor.h"
#include "base/system_error.h"

namespace tessary {
namespace {

struct DirectoryCloser {
  void operator()(DIR* directory) const { ::closedir(directory); }
};
using Directory = std::unique_ptr<DIR, DirectoryCloser>;

// Some file systems leave the type unknown, and only then is a stat needed. If that fails, the
// entry counts as no directory.
bool isDirectoryEntry(int folderFd, const dirent& entry) {
  if (entry.d_type != DT_UNKNOWN) return entry.d_type == DT_DIR;
  struct stat status {};
  return ::fstatat(folderFd, entry.d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISDIR(status.st_mode);
}

}  // namespace

std::vector<URL> listFolderEntries(const URL& folder) {
  const std::string path = folder.path();
  // A C string would end at the NUL and open another folder.
  if (!folder.isFileURL() || path.find('\0') != std::string::npos) throwSystemError(EINVAL);
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) throwSystemError(errno);
  Directory directory(::fdopendir(fd.get()));
  if (!directory) throwSystemError(errno);
  fd.release();  // the directory stream owns it now
  std::string entryPath = path;  // the folder's path and "/", then each name in turn
  if (entryPath.empty() || entryPath.back() != '/') entryPath.push_back('/');
  const std::size_t prefixLength = entryPath.size();
  std::vector<URL> entries;
  for (;;) {
    // readdir returns null both at the end and on failure; only errno, cleared beforehand, tells
    // them apart.
    errno = 0;
    const dirent* entry = ::readdir(directory.get());
    if (entry == nullptr) {
      if (errno != 0) throwSystemError(errno);
      break;
    }
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    entryPath.resize(prefixLength);
    entryPath.append(entry->d_name);
    entries.push_back(
        URL::fileURL(entryPath, isDirectoryEntry(::dirfd(directory.get()), *entry)));
  }
  return entries;
}

}  // namespace tessary
