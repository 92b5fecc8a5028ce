#include "desktop/url_resource_reader.h"

#include <cerrno>
#include <system_error>
#include <utility>

#include "desktop/entry_status.h"

namespace tessary {

URLResourceReader::URLResourceReader(std::shared_ptr<DateAddedRecord> record)
    : record_(std::move(record)) {}

DesktopResourceValues URLResourceReader::resourceValues(const URL& url) {
  if (!url.isFileURL()) throw std::system_error(EINVAL, std::generic_category());
  const std::string path = url.path();
  const EntryStatus status = statEntry(path);

  DesktopResourceValues values;
  values.creationDate = status.birthTime;
  values.isDirectory = status.isDirectory;
  if (record_) {
    values.addedToDirectoryDate = record_->dateAdded(status.identity, status.statusChange);
    seen_.push_back(status.identity);
  } else {
    values.addedToDirectoryDate = status.statusChange;
  }
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == 0 ? std::string("/") : path.substr(0, slash);
  values.isHidden = hiddenEntriesOf(folder).isHidden(path.substr(slash + 1));
  return values;
}

void URLResourceReader::finishPass() {
  if (record_) record_->finishPass(seen_);
  seen_.clear();
}

const HiddenEntries& URLResourceReader::hiddenEntriesOf(const std::string& folder) {
  auto it = hiddenByFolder_.find(folder);
  if (it == hiddenByFolder_.end()) {
    it = hiddenByFolder_.emplace(folder, HiddenEntries::of(folder)).first;
  }
  return it->second;
}

}  // namespace tessary
