#include "desktop/desktop_inventory.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "desktop/path_forms.h"

namespace tessary {
namespace {

constexpr std::string_view kFinderMetadataName = ".DS_Store";

// Whether url's last path component is name, decoding it only when its encoded length
// allows (each "%XX" escape stands for one byte).
bool lastComponentIs(const URL& url, std::string_view name) {
  std::string_view text(url.absoluteString());
  if (text.ends_with('/')) text.remove_suffix(1);
  const std::string_view last = text.substr(text.rfind('/') + 1);
  const std::size_t escapes = static_cast<std::size_t>(std::count(last.begin(), last.end(), '%'));
  if (escapes == 0) return last == name;
  if (last.size() != name.size() + 2 * escapes) return false;
  return url.lastPathComponent() == name;
}

bool isInOrUnder(std::string_view path, std::string_view folder) {
  if (path == folder) return true;
  return path.size() > folder.size() && path.starts_with(folder) &&
         (folder.back() == '/' || path[folder.size()] == '/');
}

// The Desktop folder as the desktop may spell it otherwise than the grant (a symbolic link
// on either side): a shown path whose folder resolves to the same folder as the grant names
// the entry of that name. The folders met are resolved once each.
class FolderSpelling {
 public:
  explicit FolderSpelling(const URL& desktopDirectory, std::string grantKey)
      : directory_(desktopDirectory), grantKey_(std::move(grantKey)) {}

  // The grant's spelling of a shown path directly inside the Desktop folder; nothing for any
  // other path, and for one already spelled as the grant.
  std::optional<std::string> grantSpellingOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos || slash + 1 == path.size()) return std::nullopt;
    const std::string_view folder = slash == 0 ? std::string_view("/") : path.substr(0, slash);
    if (folder == grantKey_) return std::nullopt;
    if (!resolvedGrant_) resolvedGrant_ = canonicalEquivalenceKey(canonicalPath(directory_));
    auto found = resolved_.find(std::string(folder));
    if (found == resolved_.end()) {
      const std::string key(folder);
      found = resolved_.emplace(key, canonicalEquivalenceKey(canonicalPath(URL::fileURL(key, true))))
                  .first;
    }
    if (found->second != *resolvedGrant_) return std::nullopt;
    std::string spelled = grantKey_;
    if (!spelled.ends_with('/')) spelled.push_back('/');
    spelled.append(path.substr(slash + 1));
    return spelled;
  }

 private:
  const URL& directory_;
  std::string grantKey_;
  std::optional<std::string> resolvedGrant_;
  std::unordered_map<std::string, std::string> resolved_;
};

}  // namespace

std::vector<DesktopItem> DesktopInventory::loadItems() const {
  std::vector<URL> entries = urlProvider();
  std::vector<DesktopItem> items;
  items.reserve(entries.size());
  for (URL& url : entries) {
    const DesktopResourceValues values = resourceReader->resourceValues(url);
    if (values.isHidden || lastComponentIs(url, kFinderMetadataName)) continue;
    items.push_back(DesktopItem{std::move(url), values.addedToDirectoryDate,
                                values.creationDate, std::nullopt, false, values.isDirectory,
                                values.modificationDate, values.size});
  }
  resourceReader->finishPass();

  const std::vector<URL> shown = desktopItemProvider();
  if (shown.empty()) return items;  // nothing to compare the folder's items with

  std::string key;  // one buffer for every key made
  // Each entry's path key, with the index of its item.
  std::unordered_map<std::string, std::size_t> knownPaths;
  knownPaths.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    knownPaths.emplace(standardizedPathKey(items[i].url, key), i);
  }
  std::optional<std::string> desktopPath;
  std::optional<FolderSpelling> spelling;
  if (desktopDirectoryURL) {
    desktopPath = standardizedPathKey(*desktopDirectoryURL);
    spelling.emplace(*desktopDirectoryURL, *desktopPath);
  }
  std::unordered_set<std::string> seenPaths;
  for (const URL& url : shown) {
    const std::string_view path = standardizedPathKey(url, key);
    if (knownPaths.contains(std::string(path))) continue;
    if (desktopPath && isInOrUnder(path, *desktopPath)) continue;
    if (spelling) {
      if (const std::optional<std::string> entry = spelling->grantSpellingOf(path)) {
        // An entry of the folder, spelled as the desktop knows it: its icon is asked for and
        // moved under the desktop's URL.
        if (const auto found = knownPaths.find(*entry); found != knownPaths.end()) {
          items[found->second].url = url;
        }
        continue;
      }
    }
    if (!seenPaths.emplace(path).second) continue;
    items.push_back(DesktopItem{url, std::nullopt, std::nullopt, std::nullopt, true});
  }
  return items;
}

std::optional<URL> userHomeDirectoryURL() {
  const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::string buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 4096, '\0');
  struct passwd entry {};
  struct passwd* found = nullptr;
  for (;;) {
    const int error = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
    if (error == ERANGE && buffer.size() < (std::size_t{1} << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (error != 0 || found == nullptr || found->pw_dir == nullptr) return std::nullopt;
    break;
  }
  const std::string home(found->pw_dir);
  if (!home.starts_with('/')) return std::nullopt;
  return URL::fileURL(home, true);
}

bool isDesktopDirectory(const URL& candidate, const URL& desktopDirectory,
                        const std::optional<URL>& home) {
  const std::string candidatePath = canonicalEquivalenceKey(canonicalPath(candidate));
  if (candidatePath == canonicalEquivalenceKey(canonicalPath(desktopDirectory))) return true;
  if (!home) return false;
  const URL homeDesktop = home->appending("Desktop", true);
  return candidatePath == canonicalEquivalenceKey(canonicalPath(homeDesktop));
}

}  // namespace tessary
