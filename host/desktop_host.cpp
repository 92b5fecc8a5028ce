// The desktop host: reads a script, runs it on the surface, writes the result text the
// script would return. Calling thread.
#include "host/desktop_host.h"

#include <charconv>
#include <cmath>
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

DesktopHost::DesktopHost(std::shared_ptr<DesktopSurface> surface, FileExistence fileExists)
    : surface_(std::move(surface)) {
  if (!fileExists) return;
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
  if (pathsExist_) {
    return joinedPaths(itemPathsThatExist(*surface_, pathsExist_), script_text::kResultSeparator);
  }
  return surface_->existingItemPathsText(script_text::kResultSeparator);
}

// One piece per path, in order: "x,y", or empty when the alias or the position fails.
std::string DesktopHost::positionsOf(const std::vector<std::string>& paths) {
  const std::vector<std::optional<Point>> points =
      pathsExist_ ? positionsOfExisting(*surface_, paths, pathsExist_)
                  : surface_->existingPositions(paths);
  std::string out;
  out.reserve(paths.size() * 12);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (i > 0) out.push_back(script_text::kResultSeparator);
    if (i >= points.size() || !points[i]) continue;
    appendNumberText(out, points[i]->x);
    out.push_back(script_text::kCoordinateSeparator);
    appendNumberText(out, points[i]->y);
  }
  return out;
}

std::string DesktopHost::place(const std::vector<std::pair<std::string, Point>>& placements) {
  if (pathsExist_) {
    placeExisting(*surface_, placements, pathsExist_);
  } else {
    surface_->setExistingPositions(placements);
  }
  return {};
}

}  // namespace tessary::host
