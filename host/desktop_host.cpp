// The desktop host: reads a script, runs it on the surface, writes the result text the
// script would return. Calling thread.
#include "host/desktop_host.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <unordered_map>
#include <variant>

#include "desktop/file_descriptor.h"
#include "desktop/finder_script_protocol.h"
#include "host/script_reader.h"

namespace tessary::host {
namespace {

template <class... Visitors>
struct Overloaded : Visitors... {
  using Visitors::operator()...;
};
template <class... Visitors>
Overloaded(Visitors...) -> Overloaded<Visitors...>;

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

DesktopHost::DesktopHost(std::shared_ptr<DesktopSurface> surface, FileExistence fileExists)
    : surface_(std::move(surface)) {
  if (!fileExists) {
    pathsExist_ = pathsExist;
    return;
  }
  pathsExist_ = [exists = std::move(fileExists)](const std::vector<std::string>& paths) {
    std::vector<bool> out;
    out.reserve(paths.size());
    for (const std::string& path : paths) out.push_back(exists(path));
    return out;
  };
}

namespace {

// Appends numberText(value) to out.
void appendNumberText(std::string& out, double value) {
  // The largest whole double has 309 digits.
  char buffer[400];
  const bool whole = std::isfinite(value) && std::trunc(value) == value;
  const auto result = whole ? std::to_chars(buffer, buffer + sizeof buffer, value,
                                            std::chars_format::fixed)
                            : std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

}  // namespace

std::string numberText(double value) {
  std::string out;
  appendNumberText(out, value);
  return out;
}

std::string DesktopHost::execute(std::string_view source) {
  const ScriptRequest request = readScript(source);
  try {
    return std::visit(
        Overloaded{[&](const ListingRequest&) { return listing(); },
                   [&](const PositionQueryRequest& query) { return positionsOf(query.paths); },
                   [&](const PlacementRequest& placement) { return place(placement.placements); }},
        request);
  } catch (const std::system_error& error) {
    throw FinderDesktopError::scriptFailed(error.what());
  }
}

// Items that cannot be made into an alias are left out, as the script's own try does.
std::string DesktopHost::listing() {
  const std::vector<std::string> paths = surface_->itemPaths();
  std::vector<std::string> keys;
  keys.reserve(paths.size());
  for (const std::string& path : paths) keys.emplace_back(itemKey(path));
  const std::vector<bool> exists = pathsExist_(keys);
  std::string out;
  bool first = true;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const std::string& path = paths[i];
    if (!exists[i]) continue;
    if (!first) out.push_back(script_text::kResultSeparator);
    out.append(path);
    first = false;
  }
  return out;
}

// One piece per path, in order: "x,y", or empty when the alias or the position fails.
std::string DesktopHost::positionsOf(const std::vector<std::string>& paths) {
  const std::vector<bool> exists = pathsExist_(paths);
  const auto existingCount = static_cast<std::size_t>(std::count(exists.begin(), exists.end(), true));
  std::vector<std::optional<Point>> points;
  if (existingCount == paths.size()) {
    points = surface_->positions(paths);
  } else if (existingCount > 0) {
    std::vector<std::string> existing;
    existing.reserve(existingCount);
    for (std::size_t i = 0; i < paths.size(); ++i) {
      if (exists[i]) existing.push_back(paths[i]);
    }
    points = surface_->positions(existing);
  }
  std::string out;
  out.reserve(paths.size() * 12);
  std::size_t next = 0;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (i > 0) out.push_back(script_text::kResultSeparator);
    if (!exists[i]) continue;
    const std::size_t index = next++;
    if (index >= points.size() || !points[index]) continue;
    appendNumberText(out, points[index]->x);
    out.push_back(script_text::kCoordinateSeparator);
    appendNumberText(out, points[index]->y);
  }
  return out;
}

std::string DesktopHost::place(const std::vector<std::pair<std::string, Point>>& placements) {
  std::vector<std::string> paths;
  paths.reserve(placements.size());
  for (const auto& placement : placements) paths.push_back(placement.first);
  const std::vector<bool> exists = pathsExist_(paths);
  const auto existingCount = static_cast<std::size_t>(std::count(exists.begin(), exists.end(), true));
  if (existingCount == placements.size()) {
    surface_->setPositions(placements);
  } else if (existingCount > 0) {
    std::vector<std::pair<std::string, Point>> existing;
    existing.reserve(existingCount);
    for (std::size_t i = 0; i < placements.size(); ++i) {
      if (exists[i]) existing.push_back(placements[i]);
    }
    surface_->setPositions(existing);
  }
  return {};
}

}  // namespace tessary::host
