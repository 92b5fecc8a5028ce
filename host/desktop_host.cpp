// The desktop host: reads a script, runs it on the surface, writes the result text the
// script would return. Calling thread.
#include "host/desktop_host.h"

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
  std::string out;
  bool first = true;
  for (const std::string& path : surface_->itemPaths()) {
    if (!fileExists_(std::string(itemKey(path)))) continue;
    if (!first) out.push_back(script_text::kResultSeparator);
    out.append(path);
    first = false;
  }
  return out;
}

// One piece per path, in order: "x,y", or empty when the alias or the position fails.
std::string DesktopHost::positionsOf(const std::vector<std::string>& paths) {
  std::vector<bool> exists(paths.size(), false);
  std::size_t existingCount = 0;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    exists[i] = fileExists_(paths[i]);
    if (exists[i]) ++existingCount;
  }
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
  std::vector<bool> exists(placements.size(), false);
  std::size_t existingCount = 0;
  for (std::size_t i = 0; i < placements.size(); ++i) {
    exists[i] = fileExists_(placements[i].first);
    if (exists[i]) ++existingCount;
  }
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
