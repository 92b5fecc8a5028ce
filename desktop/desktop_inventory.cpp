#include "desktop/desktop_inventory.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <unordered_set>

#include "desktop/path_forms.h"

namespace tessary {
namespace {

constexpr const char* kFinderMetadataName = ".DS_Store";

}  // namespace

std::vector<DesktopItem> DesktopInventory::loadItems() const {
  const std::vector<URL> entries = urlProvider();
  std::vector<DesktopItem> items;
  items.reserve(entries.size());
  for (const URL& url : entries) {
    const DesktopResourceValues values = resourceReader->resourceValues(url);
    if (values.isHidden || url.lastPathComponent() == kFinderMetadataName) continue;
    items.push_back(DesktopItem{url, values.addedToDirectoryDate, values.creationDate,
                                std::nullopt, false});
  }
  resourceReader->finishPass();

  std::unordered_set<std::string> knownPaths;
  knownPaths.reserve(items.size());
  for (const DesktopItem& item : items) knownPaths.insert(standardizedPathKey(item.url));
  std::optional<std::string> desktopPath;
  if (desktopDirectoryURL) desktopPath = standardizedPathKey(*desktopDirectoryURL);

  const std::vector<URL> shown = desktopItemProvider();
  std::unordered_set<std::string> seenPaths;
  for (const URL& url : shown) {
    std::string path = standardizedPathKey(url);
    if (knownPaths.contains(path)) continue;
    if (desktopPath && (path == *desktopPath ||
                        (path.size() > desktopPath->size() && path.starts_with(*desktopPath) &&
                         (desktopPath->back() == '/' || path[desktopPath->size()] == '/')))) {
      continue;
    }
    if (!seenPaths.insert(std::move(path)).second) continue;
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
