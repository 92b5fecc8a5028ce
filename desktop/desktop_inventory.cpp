#include "desktop/desktop_inventory.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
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

}  // namespace

std::vector<DesktopItem> DesktopInventory::loadItems() const {
  std::vector<URL> entries = urlProvider();
  std::vector<DesktopItem> items;
  items.reserve(entries.size());
  for (URL& url : entries) {
    const DesktopResourceValues values = resourceReader->resourceValues(url);
    if (values.isHidden || lastComponentIs(url, kFinderMetadataName)) continue;
    items.push_back(DesktopItem{std::move(url), values.addedToDirectoryDate,
                                values.creationDate, std::nullopt, false});
  }
  resourceReader->finishPass();

  const std::vector<URL> shown = desktopItemProvider();
  if (shown.empty()) return items;  // nothing to compare the folder's items with

  std::string key;  // one buffer for every key made
  std::unordered_set<std::string> knownPaths;
  knownPaths.reserve(items.size());
  for (const DesktopItem& item : items) knownPaths.emplace(standardizedPathKey(item.url, key));
  std::optional<std::string> desktopPath;
  if (desktopDirectoryURL) desktopPath = standardizedPathKey(*desktopDirectoryURL);
  std::unordered_set<std::string> seenPaths;
  for (const URL& url : shown) {
    const std::string_view path = standardizedPathKey(url, key);
    if (knownPaths.contains(std::string(path))) continue;
    if (desktopPath && isInOrUnder(path, *desktopPath)) continue;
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
