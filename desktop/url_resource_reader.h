// URLResourceReader: the resource values of Desktop folder entries, from the file system.
//
// One statx per entry (the same key set every time) gives the creation date (the birth time,
// where the file system reports one), the modification date, the size, whether the entry is a
// directory, and the identity and
// status-change time from which the added-to-directory date comes: the date-added record's
// date when a record is given, else the status-change time itself. Whether an entry is hidden
// follows the file managers: a name starting with "." or listed in its folder's ".hidden".
//
// One reader serves one inventory pass (the controller makes a fresh one per arrangement): it
// opens each folder it meets once (a descriptor for the look-ups of its entries, kept until
// the reader goes) and reads the folder's ".hidden" once. finishPass closes the record's pass,
// which drops the entries that are gone. One thread at a time.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "desktop/date_added_record.h"
#include "desktop/desktop_inventory.h"
#include "base/file_descriptor.h"
#include "desktop/hidden_entries.h"

namespace tessary {

class URLResourceReader final : public DesktopResourceReading {
 public:
  // record may be null: the added-to-directory date is then the status-change time.
  explicit URLResourceReader(std::shared_ptr<DateAddedRecord> record = nullptr);

  // Throws std::system_error(errno) when the entry cannot be asked (EINVAL for a URL that
  // is not a file URL). Never follows a final symbolic link.
  DesktopResourceValues resourceValues(const URL& url) override;
  // Closes the record's pass (which prunes it and saves it when it changed).
  void finishPass() override;

 private:
  struct Folder {
    FileDescriptor fd;  // O_PATH descriptor of the folder; none when it could not be opened
    HiddenEntries hidden;
  };
  const Folder& folderOf(std::string_view path);

  std::shared_ptr<DateAddedRecord> record_;
  std::unordered_map<std::string, Folder> folders_;
  const std::string* lastFolderPath_ = nullptr;      // key in folders_ of the last look-up
  const Folder* lastFolder_ = nullptr;
  std::string path_;  // the path of the entry being read
};

}  // namespace tessary
