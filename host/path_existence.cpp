// Existence of paths from the file system: one look-up per path, or one listing of a folder
// for many names in it. Any thread.
#include "host/path_existence.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <unordered_map>

#include "desktop/file_descriptor.h"

namespace tessary::host {
namespace {

// From this many names in one folder on, the folder is listed once instead of asking each name.
constexpr std::size_t kListingThreshold = 64;

// The type readdir reports for each entry of the folder, by name (the names are kept in
// `names`); empty when the folder cannot be read to its end.
std::unordered_map<std::string_view, unsigned char> entryTypes(DIR* folder,
                                                               std::vector<std::string>& names) {
  std::vector<unsigned char> kinds;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(folder);
    if (entry == nullptr) {
      if (errno != 0) return {};
      break;
    }
    names.emplace_back(entry->d_name);
    kinds.push_back(entry->d_type);
  }
  std::unordered_map<std::string_view, unsigned char> types;
  types.reserve(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) types.emplace(names[i], kinds[i]);
  return types;
}

}  // namespace

bool pathExists(const std::string& path) {
  std::error_code error;
  return !path.empty() && std::filesystem::exists(path, error);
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
    // Many names in one folder: one pass over its entries answers every entry that is not a
    // link (a link exists only when what it points to does).
    std::unordered_map<std::string_view, unsigned char> types;
    std::vector<std::string> names;
    if (indices.size() >= kListingThreshold) types = entryTypes(listing.get(), names);
    for (const std::size_t i : indices) {
      const char* name = paths[i].c_str() + paths[i].rfind('/') + 1;
      const auto found = types.find(name);
      if (found != types.end() && found->second != DT_LNK && found->second != DT_UNKNOWN) {
        exists[i] = true;
        continue;
      }
      struct stat status {};
      exists[i] = ::fstatat(::dirfd(listing.get()), name, &status, 0) == 0;
    }
  }
  return exists;
}

}  // namespace tessary::host
