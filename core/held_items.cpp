// Pinned and excluded items; see held_items.h.
#include "core/held_items.h"

#include <fnmatch.h>

#include <filesystem>

#include "base/utf8.h"

namespace tessary {
namespace {

// The path without final "/" (the root stays "/"), "." and ".." taken as the file system
// takes them.
std::string normalPath(std::string_view path) {
  // lexically_normal keeps a final "/" and leaves one behind where it resolves "..":
  // "/home/ada/Desktop/sub/.." gives "/home/ada/Desktop/". The loop strips it, so that two
  // spellings of one folder compare equal.
  std::string normal = std::filesystem::path(path).lexically_normal().string();
  while (normal.size() > 1 && normal.ends_with('/')) normal.pop_back();
  return normal;
}

}  // namespace

bool isPinnableName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos && isValidUtf8(name);
}

// fnmatch gets the pattern as a C string, so a NUL would cut it short: "*" followed by a NUL would
// match every name.
bool isExclusionPattern(std::string_view pattern) {
  return !pattern.empty() && pattern.find('/') == std::string_view::npos &&
         pattern.find('\0') == std::string_view::npos && isValidUtf8(pattern);
}

std::string desktopEntryName(std::string_view desktopFolderPath, std::string_view path) {
  if (!desktopFolderPath.starts_with('/') || !path.starts_with('/')) {
    throw PinPathError::notInDesktopFolder;
  }
  const std::string folder = normalPath(desktopFolderPath);
  const std::string entry = normalPath(path);
  const std::size_t slash = entry.rfind('/');
  // An entry of the root, such as "/keep.txt", has its only slash at 0, where substr would give an
  // empty parent instead of "/".
  const std::string parent = slash == 0 ? std::string("/") : entry.substr(0, slash);
  std::string name = entry.substr(slash + 1);
  if (parent != folder || name.empty() || name == "." || name == "..") {
    throw PinPathError::notInDesktopFolder;
  }
  if (!isValidUtf8(name)) throw PinPathError::nameNotUtf8;
  return name;
}

HeldItems::HeldItems(const AppSettings& settings, const URL& desktopFolder)
    : patterns_(settings.excludedPatterns) {
  std::string folder = desktopFolder.path();
  if (!folder.ends_with('/')) folder += '/';
  // Joined with exactly one "/", so that holds can compare whole paths as text; a pinned name is
  // no pattern here.
  for (const std::string& name : settings.pinnedItems) pinnedPaths_.insert(folder + name);
}

bool HeldItems::holds(const URL& url) const {
  if (empty()) return false;
  if (!pinnedPaths_.empty() && url.isFileURL() && pinnedPaths_.contains(url.path())) {
    return true;
  }
  if (patterns_.empty()) return false;
  const std::string name = url.lastPathComponent();
  for (const std::string& pattern : patterns_) {
    // An error from fnmatch is nonzero too and counts as no match.
    if (::fnmatch(pattern.c_str(), name.c_str(), 0) == 0) return true;
  }
  return false;
}

}  // namespace tessary
