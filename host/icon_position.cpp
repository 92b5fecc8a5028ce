// Parsing and conversion of the icon positions of GTK desktops.
#include "host/icon_position.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "base/text_fields.h"

namespace tessary::host {
namespace {

// Pixel values beyond this are not positions on any display; keeping them far inside the
// range of long long keeps every sum below exact in a double.
constexpr double kLargestPixel = 1e12;

}  // namespace

std::optional<StoredIconPosition> parseIconPosition(std::string_view text) {
  const auto comma = text.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const auto x = wholeNumberOf<long long>(text.substr(0, comma));
  const auto y = wholeNumberOf<long long>(text.substr(comma + 1));
  if (!x || !y) return std::nullopt;
  return StoredIconPosition{*x, *y};
}

std::string formatIconPosition(StoredIconPosition position) {
  return std::to_string(position.x) + "," + std::to_string(position.y);
}

Point desktopPointOf(StoredIconPosition stored, const IconFrame& frame) {
  const double half = frame.iconSize / 2;
  return {frame.storageOrigin.x + static_cast<double>(stored.x) + half,
          frame.storageOrigin.y + static_cast<double>(stored.y) + half};
}

std::optional<StoredIconPosition> storedPositionOf(Point point, const IconFrame& frame) {
  const double half = frame.iconSize / 2;
  const double x = std::round(point.x - frame.storageOrigin.x - half);
  const double y = std::round(point.y - frame.storageOrigin.y - half);
  if (!(std::fabs(x) <= kLargestPixel) || !(std::fabs(y) <= kLargestPixel)) return std::nullopt;
  return StoredIconPosition{static_cast<long long>(x), static_cast<long long>(y)};
}

}  // namespace tessary::host
