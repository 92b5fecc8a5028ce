// Existence of paths from the file system: one look-up per path, or one listing of a folder
// for many names in it. Any thread.
#include "host/path_existence.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <unordered_map>

#include "base/file_descriptor.h"

namespace tessary::host {
namespace {

constexpr unsigned char kUnknown = DT_UNKNOWN;

// From this many names in one folder on, the folder is listed once instead of asking each name.
constexpr std::size_t kListingThreshold = 64;

// The type readdir reports for each entry of a folder, by name: the names in one block, the
// entries sorted by name for a binary search.
class EntryTypes {
 public:
  // Lists the folder to its end; knows no entry when it cannot be read to its end.
  explicit EntryTypes(DIR* folder) {
    for (;;) {
      errno = 0;
      const dirent* entry = ::readdir(folder);
      if (entry == nullptr) {
        if (errno != 0) entries_.clear();
        break;
      }
      const std::string_view name = entry->d_name;
      entries_.push_back({names_.size(), name.size(), entry->d_type});
      names_.append(name);
    }
    std::sort(entries_.begin(), entries_.end(),
              [&](const Entry& a, const Entry& b) { return nameOf(a) < nameOf(b); });
  }

  // The type of the entry named name; kUnknown when there is none.
  unsigned char typeOf(std::string_view name) const {
    const auto found = std::lower_bound(
        entries_.begin(), entries_.end(), name,
        [&](const Entry& entry, std::string_view key) { return nameOf(entry) < key; });
    if (found == entries_.end() || nameOf(*found) != name) return kUnknown;
    return found->type;
  }

 private:
  struct Entry {
    std::size_t offset = 0;  // of the name in names_
    std::size_t length = 0;
    unsigned char type = kUnknown;
  };
  std::string_view nameOf(const Entry& entry) const {
    return std::string_view(names_).substr(entry.offset, entry.length);
  }

  std::string names_;
  std::vector<Entry> entries_;
};

}  // namespace

bool pathExists(const std::string& path) {
  std::error_code error;
  return !path.empty() && std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

std::vector<bool> pathsExist(const std::vector<std::string>& paths) {
  std::vector<bool> exists(paths.size(), false);
  // The paths by folder; a path that is not "/folder/name" is asked as it is.
  std::unordered_map<std::string, std::vector<std::size_t>> byFolder;
  // Paths mostly come in runs of one folder: a run shares the previous path's entry.
  std::vector<std::size_t>* lastIndices = nullptr;
  std::string_view lastFolder;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const std::string& path = paths[i];
    if (path.find('\0') != std::string::npos) continue;
    const std::size_t slash = path.rfind('/');
    if (path.empty() || path[0] != '/' || slash + 1 == path.size()) {
      exists[i] = pathExists(path);
      continue;
    }
    const std::string_view folder =
        slash == 0 ? std::string_view("/") : std::string_view(path).substr(0, slash);
    if (lastIndices == nullptr || folder != lastFolder) {
      const auto entry = byFolder.try_emplace(std::string(folder)).first;
      lastIndices = &entry->second;
      lastFolder = entry->first;
    }
    lastIndices->push_back(i);
  }
  for (const auto& [folder, indices] : byFolder) {
    const FolderListing listing(folder.c_str());
    if (listing.get() == nullptr) {
      for (const std::size_t i : indices) exists[i] = pathExists(paths[i]);
      continue;
    }
    // Many names in one folder: one pass over its entries answers every entry it lists.
    const std::optional<EntryTypes> types =
        indices.size() >= kListingThreshold ? std::optional<EntryTypes>(listing.get()) : std::nullopt;
    for (const std::size_t i : indices) {
      const char* name = paths[i].c_str() + paths[i].rfind('/') + 1;
      const unsigned char type = types ? types->typeOf(name) : kUnknown;
      if (type != kUnknown) {
        exists[i] = true;
        continue;
      }
      struct stat status {};
      exists[i] = ::fstatat(::dirfd(listing.get()), name, &status, AT_SYMLINK_NOFOLLOW) == 0;
    }
  }
  return exists;
}

}  // namespace tessary::host
