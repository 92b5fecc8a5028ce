// The items an arrangement leaves where they stand: the pinned entries of the Desktop folder
// (kept by their names in it) and the items whose names match an excluded pattern. Each
// holds the slot it stands on, so the queue skips that slot. Pure; any thread.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/desktop_model.h"
#include "core/url.h"

namespace tessary {

// Whether name can be pinned: the name of one entry of a folder (not empty, UTF-8, no "/",
// not "." or "..").
bool isPinnableName(std::string_view name);
// Whether pattern can be excluded: a shell pattern that can match a name (not empty, UTF-8,
// no "/").
bool isExclusionPattern(std::string_view pattern);

enum class PinPathError {
  // The path is the Desktop folder itself, lies outside it, or deeper inside it than its own
  // entries (only those stand on the desktop).
  notInDesktopFolder,
  // The entry's name is not UTF-8, which the stored list cannot hold.
  nameNotUtf8,
};

// The name of the entry of the Desktop folder at path, both absolute; "." and ".." and
// repeated or final "/" are read as a file system reads them, without asking it (links are
// not followed). Throws PinPathError.
std::string desktopEntryName(std::string_view desktopFolderPath, std::string_view path);

// The held items of one arrangement, from the settings and the granted Desktop folder.
class HeldItems {
 public:
  HeldItems() = default;
  HeldItems(const AppSettings& settings, const URL& desktopFolder);

  // Whether nothing is held (no pins and no patterns): every item is arranged.
  bool empty() const { return pinnedPaths_.empty() && patterns_.empty(); }
  // Whether item is pinned (an entry of the Desktop folder of a pinned name) or its name
  // matches an excluded pattern as fnmatch(3) matches without flags ("*" and "?" match a
  // leading "." too, a "\" quotes the next character).
  bool holds(const DesktopItem& item) const { return holds(item.url); }
  // The same for the item at url.
  bool holds(const URL& url) const;

 private:
  std::unordered_set<std::string> pinnedPaths_;
  std::vector<std::string> patterns_;
};

}  // namespace tessary
