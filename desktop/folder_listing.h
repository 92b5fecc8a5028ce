// The direct entries of a folder, as the controller's inventory lists the Desktop folder:
// every entry, hidden ones included (the inventory filters them), in the order the file
// system returns them; a directory entry as a directory URL (final "/"). A symbolic link is
// listed as itself, not as what it points to. Calling thread.
#pragma once

#include <vector>

#include "core/url.h"

namespace tessary {

// Throws std::system_error(errno, generic_category) when the folder cannot be opened or
// read (EINVAL for a URL that is not a file URL, or whose path holds a NUL).
std::vector<URL> listFolderEntries(const URL& folder);

}  // namespace tessary
