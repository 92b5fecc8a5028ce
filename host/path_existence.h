// Whether something exists at a path, asked of the file system: for one path, and for the many
// paths of one script at once. A symbolic link is something of its own, also when what it
// points to is gone or it points to itself: a final link is never followed. Any thread.
#pragma once

#include <string>
#include <vector>

namespace tessary::host {

// Whether something exists at a path, a final symbolic link not followed (lstat); never throws.
bool pathExists(const std::string& path);

// pathExists of each path, in order, for many paths at once: each name is looked up relative
// to its folder, which is opened once for a run of paths in the same folder, instead of
// walking the whole path every time. A path holding a NUL names nothing. Never throws.
std::vector<bool> pathsExist(const std::vector<std::string>& paths);

}  // namespace tessary::host
