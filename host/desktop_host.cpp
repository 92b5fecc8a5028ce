// The desktop host: reads a script, runs it on the surface, writes the result text the
// script would return. Calling thread.
#include "host/desktop_host.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <variant>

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

}  // namespace

bool pathExists(const std::string& path) {
  std::error_code error;
  return !path.empty() && std::filesystem::exists(path, error);
}

std::vector<bool> pathsExist(const std::vector<std::string>& paths) {
  std::vector<bool> exists(paths.size(), false);
  std::string openFolder;
  int folderFd = -1;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const std::string& path = paths[i];
    const std::size_t slash = path.rfind('/');
    if (path.find('\0') != std::string::npos) continue;
    if (slash == std::string::npos || slash + 1 == path.size() || path[0] != '/') {
      exists[i] = pathExists(path);
      continue;
    }
    const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    if (folderFd < 0 || folder != openFolder) {
      if (folderFd >= 0) ::close(folderFd);
      folderFd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      openFolder = folder;
    }
    if (folderFd < 0) {
      exists[i] = pathExists(path);
      continue;
    }
    struct stat status {};
    exists[i] = ::fstatat(folderFd, path.c_str() + slash + 1, &status, 0) == 0;
  }
  if (folderFd >= 0) ::close(folderFd);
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

std::string numberText(double value) {
  // The largest whole double has 309 digits.
  char buffer[400];
  const bool whole = std::isfinite(value) && std::trunc(value) == value;
  const auto result = whole ? std::to_chars(buffer, buffer + sizeof buffer, value,
                                            std::chars_format::fixed)
                            : std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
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
    out.append(numberText(points[index]->x));
    out.push_back(script_text::kCoordinateSeparator);
    out.append(numberText(points[index]->y));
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
