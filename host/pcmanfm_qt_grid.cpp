// pcmanfm-qt's settings that shape its desktop grid, and the grid.
#include "host/pcmanfm_qt_grid.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "host/key_file_text.h"
#include "host/pcmanfm_qt_items.h"

namespace tessary::host {
namespace {

// Turns settings text into typed values and computes from them, a work area and font measures how
// many whole cells fit and how large each is. The small readers return nothing for a value out of
// form or range instead of clamping it. parsePcmanfmQtSettings therefore begins with the defaults
// and overwrites a field only with an accepted value, so one bad entry leaves the others in force.
// The grid computation does no parsing and works on whatever settings it is given.
std::string_view unquoted(std::string_view text) {
  text = trimmed(text);
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    text = text.substr(1, text.size() - 2);
  }
  return text;
}

// Empty parts are kept, so n separators give n + 1 parts and an empty text gives one empty part.
// The parts are views into text, whose characters must outlive them.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  while (true) {
    const auto at = text.find(separator);
    parts.push_back(trimmed(text.substr(0, at)));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

std::optional<double> number(std::string_view text) {
  text = trimmed(text);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number must reach the end of the text, so "12px" is refused. from_chars also accepts "inf"
  // and "nan", hence the test for a finite value.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
      !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

// A whole number of pixels from 1 to limit.
std::optional<int> pixels(std::string_view text, int limit) {
  const auto value = number(text);
  // The range is tested before the cast, since converting a double that does not fit an int is
  // undefined. "48.0" passes, "48.5" does not.
  if (!value || *value < 1 || *value > limit || *value != std::floor(*value)) return std::nullopt;
  return static_cast<int>(*value);
}

// Qt's "@Size(w h)" of whole numbers from 0 to limit.
std::optional<Size> qtSize(std::string_view text, double limit) {
  text = trimmed(text);
  constexpr std::string_view prefix = "@Size(";
  if (!text.starts_with(prefix) || !text.ends_with(')')) return std::nullopt;
  // "@Size(3 1)" leaves "3 1", hence two parts. A doubled space makes an empty third part, and the
  // size is refused.
  const auto parts = split(text.substr(prefix.size(), text.size() - prefix.size() - 1), ' ');
  if (parts.size() != 2) return std::nullopt;
  const auto w = number(parts[0]);
  const auto h = number(parts[1]);
  const auto fits = [&](const std::optional<double>& v) {
    return v && *v >= 0 && *v <= limit && *v == std::floor(*v);
  };
  if (!fits(w) || !fits(h)) return std::nullopt;
  return Size{*w, *h};
}

// Sizes beyond these are no desktop's.
constexpr int kIconLimit = 1024;
constexpr double kMarginLimit = 4096;
// Bounds the point size as well as the pixel size in parseQtFont.
constexpr int kFontPixelLimit = 1024;

}  // namespace

std::optional<QtFontSpec> parseQtFont(std::string_view text) {
  const auto fields = split(unquoted(text), ',');
  // Fields count from 0: family, points, pixels, style hint, weight, italic. Only the first two
  // must be there; bold and italic stay false when the text ends before them.
  if (fields.size() < 2 || fields[0].empty()) return std::nullopt;
  QtFontSpec font;
  font.family = std::string(fields[0]);
  const auto points = number(fields[1]);
  const auto pixelsGiven = fields.size() > 2 ? number(fields[2]) : std::nullopt;
  // A usable pixel size wins over points. "Sans,10,-1,5,50,0" has -1 for pixels, fails this range
  // and so becomes 10 points.
  if (pixelsGiven && *pixelsGiven >= 1 && *pixelsGiven <= kFontPixelLimit) {
    font.pixelSize = static_cast<int>(*pixelsGiven);
  } else if (points && *points > 0 && *points <= kFontPixelLimit) {
    font.pointSize = *points;
  } else {
    return std::nullopt;
  }
  if (fields.size() > 4) {
    // Qt 5 writes weights from 0 to 99 (bold 75), Qt 6 from 1 to 1000 (bold 700).
    if (const auto weight = number(fields[4])) font.bold = *weight > 100 ? *weight >= 600 : *weight >= 63;
  }
  if (fields.size() > 5) {
    if (const auto style = number(fields[5])) font.italic = *style != 0;
  }
  return font;
}

int pixelSizeOf(const QtFontSpec& font, double dpi) {
  // A point is 1/72 inch: 10 points at 96 dpi are 13.33, so 13 pixels.
  if (font.pixelSize > 0) return font.pixelSize;
  return static_cast<int>(std::lround(font.pointSize * dpi / 72.0));
}

PcmanfmQtDesktopSettings parsePcmanfmQtSettings(std::string_view text) {
  PcmanfmQtDesktopSettings settings;
  const auto file = PcmanfmQtItems::parse(text);
  if (!file) return settings;
  constexpr std::string_view group = "Desktop";
  if (const auto value = file->value(group, "Font")) {
    if (auto font = parseQtFont(*value)) settings.font = std::move(*font);
  }
  if (const auto value = file->value(group, "DesktopIconSize")) {
    if (const auto size = pixels(*value, kIconLimit)) settings.iconSize = *size;
  }
  if (const auto value = file->value(group, "DesktopCellMargins")) {
    if (const auto margins = qtSize(*value, kMarginLimit)) settings.cellMargins = *margins;
  }
  if (const auto value = file->value(group, "WorkAreaMargins")) {
    const auto parts = split(unquoted(*value), ',');
    std::vector<double> margins;
    for (const auto part : parts) {
      const auto margin = number(part);
      if (margin && *margin >= 0 && *margin <= kMarginLimit && *margin == std::floor(*margin)) {
        margins.push_back(*margin);
      }
    }
    // Both counts are needed: "12, x, 12, 12, 12" yields four good margins out of five parts, and
    // taking them would shift values to the wrong sides. The four margins change together or not
    // at all.
    if (margins.size() == 4 && parts.size() == 4) {
      settings.marginLeft = margins[0];
      settings.marginTop = margins[1];
      settings.marginRight = margins[2];
      settings.marginBottom = margins[3];
    }
  }
  return settings;
}

std::optional<CellGrid> pcmanfmQtGrid(const Rect& workArea, const PcmanfmQtDesktopSettings& settings,
                                      const FontMeasures& font) {
  const double icon = settings.iconSize;
  const double width =
      std::max(icon, 13.0 * font.averageCharWidth) + 4 + 2 * settings.cellMargins.width;
  const double height = icon + 3.0 * font.lineSpacing + 4 + 2 * settings.cellMargins.height;
  const double areaWidth = workArea.size.width - settings.marginLeft - settings.marginRight;
  const double areaHeight = workArea.size.height - settings.marginTop - settings.marginBottom;
  // Past this test at least one column and one row fit, so the divisions below never divide by
  // zero.
  if (width <= 0 || height <= 0 || areaWidth < width || areaHeight < height) return std::nullopt;
  const double columns = std::floor(areaWidth / width);
  const double rows = std::floor(areaHeight / height);
  // The height left over, shared out to the rows in whole pixels above and below each.
  const double spread = std::floor((areaHeight - rows * height) / (2 * rows));
  CellGrid grid;
  // Only the left and top margins move the origin; the right and bottom ones have already reduced
  // the area.
  grid.origin = {workArea.origin.x + settings.marginLeft, workArea.origin.y + settings.marginTop};
  grid.cellSize = {width, height + 2 * spread};
  grid.columns = static_cast<std::int64_t>(columns);
  grid.rows = static_cast<std::int64_t>(rows);
  return grid;
}

}  // namespace tessary::host
