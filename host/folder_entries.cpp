// The visible entries of a folder, in name order.
#include "host/folder_entries.h"

#include <algorithm>
#include <system_error>

#include "desktop/hidden_entries.h"

namespace tessary::host {

// Collects the entries that the folder's hidden rules let through, then sorts them, since
// directory iteration promises no order.
std::vector<std::filesystem::directory_entry> visibleFolderEntries(
    const std::filesystem::path& folder) {
  std::vector<std::filesystem::directory_entry> entries;
  const HiddenEntries hidden = HiddenEntries::of(folder);
  std::error_code error;
  // When the folder cannot be opened, the iterator starts at its end, so the loop is skipped and
  // the list stays empty.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (!hidden.isHidden(entry.path().filename().string())) entries.push_back(entry);
  }
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
  return entries;
}

}  // namespace tessary::host
