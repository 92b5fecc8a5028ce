/*
 * Turns a file URL into a path, splits it at the last slash and stats the name relative to its
 * folder's descriptor. folderOf keeps that descriptor and the hidden list for later entries, so
 * changes to ".hidden" go unnoticed. One stat result supplies every value except the hidden flag.
 */
#include "desktop/url_resource_reader.h"

#include <fcntl.h>

#include <cerrno>
#include <system_error>

#include "base/system_error.h"
#include <utility>

#include "desktop/entry_status.h"
#include "desktop/path_forms.h"

namespace tessary {

URLResourceReader::URLResourceReader(std::shared_ptr<DateAddedRecord> record)
    : record_(std::move(record)) {}

DesktopResourceValues URLResourceReader::resourceValues(const URL& url) {
  if (!url.isFileURL()) throwSystemError(EINVAL);
  filePathOf(url, path_);  // one buffer for every entry's path
  const std::string& path = path_;
  // The C string calls below would stop at the NUL and read another entry, "/tmp/a" for
  // "/tmp/a\0b".
  if (path.find('\0') != std::string::npos) {
    throwSystemError(EINVAL);
  }
  const std::size_t slash = path.rfind('/');
  const char* name = path.c_str() + slash + 1;
  // An entry directly under the root keeps the slash as its folder: "/a" gives "/", while "/d/a"
  // gives "/d".
  const Folder& folder = folderOf(std::string_view(path).substr(0, slash == 0 ? 1 : slash));
  // Relative to the open folder, the kernel looks up one name instead of the whole path.
  const EntryStatus status = folder.fd.valid() && *name != '\0'
                                 ? statEntryAt(folder.fd.get(), name)
                                 : statEntry(path);
  DesktopResourceValues values;
  values.addedToDirectoryDate = record_ ? record_->dateAdded(status.identity, path,
                                                             status.statusChange)
                                        : status.statusChange;
  values.creationDate = status.birthTime;
  values.isHidden = folder.hidden.isHidden(name);
  values.isDirectory = status.isDirectory;
  values.modificationDate = status.modification;
  if (!status.isDirectory) values.size = status.size;
  return values;
}

void URLResourceReader::finishPass() {
  if (record_) record_->finishPass();
}

const URLResourceReader::Folder& URLResourceReader::folderOf(std::string_view path) {
  if (lastFolderPath_ != nullptr && *lastFolderPath_ == path) return *lastFolder_;
  const std::string key(path);
  auto it = folders_.find(key);
  if (it == folders_.end()) {
    Folder folder;
    folder.hidden = HiddenEntries::of(key);
    // A failed open is cached too; resourceValues then stats the whole path, which yields the
    // errno to throw.
    folder.fd = FileDescriptor(::open(key.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    it = folders_.emplace(key, std::move(folder)).first;
  }
  // Pointers to unordered_map elements survive rehashing, so both stay good as folders are added;
  // nothing is ever erased.
  lastFolderPath_ = &it->first;
  lastFolder_ = &it->second;
  return it->second;
}

}  // namespace tessary
