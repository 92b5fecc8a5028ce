// The entries of a folder that a desktop shows as icons: all but the hidden ones (a name
// starting with "." or listed in the folder's ".hidden"), sorted by name (bytewise). Any
// thread.
#pragma once

#include <filesystem>
#include <vector>

namespace tessary::host {

// An unreadable or missing folder has no entries.
std::vector<std::filesystem::directory_entry> visibleFolderEntries(
    const std::filesystem::path& folder);

}  // namespace tessary::host
