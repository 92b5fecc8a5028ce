// URLResourceReader: the resource values of Desktop folder entries, from the file system.
//
// One statx per entry (the same key set every time) gives the creation date (the birth time,
// where the file system reports one), whether the entry is a directory, and the identity and
// status-change time from which the added-to-directory date comes: the date-added record's
// date when a record is given, else the status-change time itself. Whether an entry is hidden
// follows the file managers: a name starting with "." or listed in its folder's ".hidden",
// which is read once per folder and reader.
//
// One reader serves one inventory pass (the controller makes a fresh one per arrangement).
// It collects the identities it meets; finishPass hands them to the record, which then drops
// the entries that are gone. One thread at a time.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "desktop/date_added_record.h"
#include "desktop/desktop_inventory.h"
#include "desktop/hidden_entries.h"

namespace tessary {

class URLResourceReader final : public DesktopResourceReading {
 public:
  // record may be null: the added-to-directory date is then the status-change time.
  explicit URLResourceReader(std::shared_ptr<DateAddedRecord> record = nullptr);

  // Throws std::system_error(errno) when the entry cannot be asked (EINVAL for a URL that
  // is not a file URL). Never follows a final symbolic link.
  DesktopResourceValues resourceValues(const URL& url) override;
  // Hands the identities met since the last call to the record (which prunes and saves).
  void finishPass() override;

 private:
  const HiddenEntries& hiddenEntriesOf(const std::string& folder);

  std::shared_ptr<DateAddedRecord> record_;
  std::unordered_map<std::string, HiddenEntries> hiddenByFolder_;
  std::vector<EntryIdentity> seen_;
};

}  // namespace tessary
