// Plasma's folder view: its configuration values, its stored positions and its grid.
#include "host/plasma_folder_view.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "base/text_fields.h"
#include "core/url.h"

namespace tessary::host {
namespace {

using nlohmann::json;

// Turns plasmashell's report into a FolderViewState, works out the grid its icons sit in, and
// reads and rewrites the positions stored for each screen resolution. parseFolderViewState comes
// first: folderViewGrid needs its result, and state.resolution() gives the key for
// FolderViewPositionsDocument's read, at and set. A raw positions value is unescaped by
// configListItems on the way in, while text() gives plain JSON that still needs configListValue
// before it goes into a configuration file. Malformed reports and positions give an empty result
// instead of an exception.
constexpr std::string_view kDesktopScheme = "desktop:/";
// Caps stored indexes at 1048576, so that later sums such as stripe + 1 or columns - 1 - column
// stay far from overflow.
constexpr std::int64_t kFarthestPlace = 1 << 20;

// A whole number as Qt's QString::toInt reads it: an optional sign and decimal digits.
std::optional<std::int64_t> wholeNumber(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  return wholeNumberOf<std::int64_t>(text);
}

// A setting as plasmashell reports it: a string of a whole number, a number, or "" (or
// missing) for the default.
std::optional<std::int64_t> setting(const json& reply, const char* key, std::int64_t fallback,
                                    std::int64_t lowest, std::int64_t highest) {
  const auto found = reply.find(key);
  std::optional<std::int64_t> value = fallback;
  if (found == reply.end() || found->is_null()) {
    value = fallback;
  } else if (found->is_string()) {
    const auto& text = found->get_ref<const std::string&>();
    // Only empty text means the default; text such as "1x" gives no value, which makes the parser
    // refuse the whole report.
    value = text.empty() ? fallback : wholeNumber(text);
  } else if (found->is_number_integer()) {
    value = found->get<std::int64_t>();
  } else {
    value = std::nullopt;
  }
  // Out of range is refused, not clamped: an iconSize of "7" against 0 to 6 gives nothing.
  if (!value || *value < lowest || *value > highest) return std::nullopt;
  return value;
}

std::optional<Rect> rectangle(const json& reply, const char* key) {
  const auto found = reply.find(key);
  if (found == reply.end() || !found->is_array() || found->size() != 4) return std::nullopt;
  double values[4];
  for (std::size_t i = 0; i < 4; ++i) {
    const json& value = (*found)[i];
    if (!value.is_number()) return std::nullopt;
    values[i] = value.get<double>();
    // The bound keeps the later conversions to whole numbers, in resolution() and in the grid's
    // cell counts, within 64 bits.
    if (!std::isfinite(values[i]) || std::fabs(values[i]) > 1e7) return std::nullopt;
  }
  // An area that panels have shrunk to zero or less is refused here, so the grid only works with
  // positive sizes.
  if (!(values[2] > 0) || !(values[3] > 0)) return std::nullopt;
  return Rect{{values[0], values[1]}, {values[2], values[3]}};
}

// A missing or null key gives an empty string and a value of another type gives nothing, so the
// parser can tell an unset setting from a malformed one.
std::optional<std::string> text(const json& reply, const char* key) {
  const auto found = reply.find(key);
  if (found == reply.end() || found->is_null()) return std::string();
  if (!found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

// Takes an unsigned char so that UTF-8 bytes from 0x80 up do not turn negative and pass for
// control bytes.
bool isControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

}  // namespace

std::vector<std::string> configListItems(std::string_view value) {
  std::vector<std::string> items;
  if (value.empty()) return items;
  // The first item exists before any byte is read and each bare comma opens another, so "a," gives
  // "a" and an empty item.
  items.emplace_back();
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    // A backslash takes the next byte as it is, so "a\,b" is the single item "a,b". One at the
    // very end has nothing to escape and is kept as a backslash.
    if (c == '\\' && i + 1 < value.size()) {
      items.back().push_back(value[++i]);
    } else if (c == ',') {
      items.emplace_back();
    } else {
      items.back().push_back(c);
    }
  }
  return items;
}

// Undoes configListItems, with one exception: an empty list and a list of one empty string both
// give "", which reads back as the empty list.
std::string configListValue(const std::vector<std::string>& items) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out.push_back(',');
    for (const char c : items[i]) {
      if (c == '\\' || c == ',') out.push_back('\\');
      out.push_back(c);
    }
  }
  return out;
}

std::string desktopItemURL(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string url(kDesktopScheme);
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    // "%" has to be encoded too: left alone, a name holding "%41" would come back from
    // desktopItemName with an "A" in its place.
    if (c == '%' || c == '#' || c == '?' || isControl(byte)) {
      url.push_back('%');
      url.push_back(kHex[byte >> 4]);
      url.push_back(kHex[byte & 0xf]);
    } else {
      url.push_back(c);
    }
  }
  return url;
}

std::optional<std::string> desktopItemName(std::string_view url) {
  if (url.substr(0, kDesktopScheme.size()) != kDesktopScheme) return std::nullopt;
  std::string name;
  appendPercentDecoded(name, url.substr(kDesktopScheme.size()));
  // Checked after decoding, so that "a%2Fb" is refused just as "a/b" is. What is left can only
  // name a direct entry of the folder.
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
    return std::nullopt;
  }
  return name;
}

std::string FolderViewState::resolution() const {
  // Rounded to whole numbers first, since to_string of the double itself would give "1440.000000"
  // and match no stored key.
  return std::to_string(std::llround(screen.size.width)) + "x" +
         std::to_string(std::llround(screen.size.height));
}

std::optional<FolderViewState> parseFolderViewState(std::string_view reply) {
  // With exceptions off, unreadable text gives a discarded value, which is not an object and so
  // fails the next check.
  const json parsed = json::parse(reply, nullptr, false);
  if (!parsed.is_object()) return std::nullopt;
  FolderViewState state;
  const auto screen = rectangle(parsed, "screen");
  const auto available = rectangle(parsed, "available");
  // The folder view's own default is sorting by name.
  const auto sortMode = setting(parsed, "sortMode", 0, -1, 100);
  const auto arrangement = setting(parsed, "arrangement", 0, 0, 1);
  const auto alignment = setting(parsed, "alignment", 0, 0, 1);
  const auto iconSize = setting(parsed, "iconSize", 3, 0, 6);
  const auto labelWidth = setting(parsed, "labelWidth", 1, 0, 2);
  const auto textLines = setting(parsed, "textLines", 2, 1, 10);
  const auto url = text(parsed, "url");
  const auto positions = text(parsed, "positions");
  // One bad value refuses the whole report, so callers never lay out a grid from a mix of real and
  // assumed settings.
  if (!screen || !available || !sortMode || !arrangement || !alignment || !iconSize ||
      !labelWidth || !textLines || !url || !positions) {
    return std::nullopt;
  }
  state.screen = *screen;
  state.available = *available;
  state.sortMode = *sortMode;
  state.columnsFirst = *arrangement == 1;
  state.rightToLeft = *alignment == 1;
  // The setting is an index from 0 to 6 and the state holds pixels: the default 3 becomes 64.
  state.iconSize = folderViewIconPixels(*iconSize);
  state.labelWidth = *labelWidth;
  state.textLines = *textLines;
  if (!url->empty()) state.folderURL = *url;
  state.positions = *positions;
  return state;
}

std::int64_t folderViewIconPixels(std::int64_t setting) {
  static constexpr std::int64_t kPixels[] = {22, 32, 48, 64, 96, 128, 256};
  // The upper bound is the last index of kPixels and has to change with the table.
  if (setting < 0 || setting > 6) return 64;
  return kPixels[setting];
}

FolderViewPositionsDocument FolderViewPositionsDocument::read(std::string_view rawValue,
                                                              const std::string& resolution) {
  FolderViewPositionsDocument document;
  const std::vector<std::string> items = configListItems(rawValue);
  std::string joined;
  // Joining restores JSON whose commas were not escaped: {"a":1,"b":2} splits into two items and
  // becomes one text again.
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) joined.push_back(',');
    joined += items[i];
  }
  json parsed = json::parse(joined, nullptr, false);
  if (parsed.is_object()) {
    document.document_ = std::move(parsed);
  } else if (items.size() >= 2) {
    json list = json::array();
    for (const std::string& item : items) list.push_back(item);
    try {
      (void)list.dump();  // only text the folder view could have written (UTF-8) counts
    } catch (const json::type_error&) {
      return document;
    }
    document.document_[resolution] = std::move(list);
  }
  return document;
}

std::optional<FolderViewPositions> FolderViewPositionsDocument::at(
    const std::string& resolution) const {
  const auto found = document_.find(resolution);
  // Two counts and then three strings per icon: lengths 2, 5 and 8 pass, while 3 or 4 make the
  // list malformed.
  if (found == document_.end() || !found->is_array() || found->size() < 2 ||
      (found->size() - 2) % 3 != 0) {
    return std::nullopt;
  }
  const auto number = [&](std::size_t i) -> std::optional<std::int64_t> {
    const json& value = (*found)[i];
    if (!value.is_string()) return std::nullopt;
    return wholeNumber(value.get_ref<const std::string&>());
  };
  FolderViewPositions positions;
  const auto stripes = number(0);
  const auto perStripe = number(1);
  if (!stripes || !perStripe) return std::nullopt;
  positions.stripes = *stripes;
  positions.perStripe = *perStripe;
  for (std::size_t i = 2; i + 2 < found->size(); i += 3) {
    const json& url = (*found)[i];
    const auto stripe = number(i + 1);
    const auto place = number(i + 2);
    // A record of the wrong type voids the whole list, whereas one that is merely out of range is
    // skipped below.
    if (!url.is_string() || !stripe || !place) return std::nullopt;
    // The folder view never stores a negative place; a record far off any screen is left out.
    if (*stripe < 0 || *place < 0 || *stripe > kFarthestPlace || *place > kFarthestPlace) {
      continue;
    }
    positions.records.push_back({url.get<std::string>(), *stripe, *place});
  }
  return positions;
}

// Replaces the whole list of this resolution, so callers pass the records they want to keep as
// well. Counts and places are written as strings because at() accepts nothing else.
void FolderViewPositionsDocument::set(const std::string& resolution,
                                      const FolderViewPositions& positions) {
  json list = json::array();
  list.push_back(std::to_string(positions.stripes));
  list.push_back(std::to_string(positions.perStripe));
  for (const FolderViewRecord& record : positions.records) {
    list.push_back(record.url);
    list.push_back(std::to_string(record.stripe));
    list.push_back(std::to_string(record.place));
  }
  document_[resolution] = std::move(list);
}

std::string FolderViewPositionsDocument::text() const {
  // nlohmann's object keeps its members in the order of their names.
  return document_.dump(-1, ' ', true, json::error_handler_t::replace);
}

Cell FolderViewGrid::cellOf(std::int64_t stripe, std::int64_t place) const {
  std::int64_t column = columnsFirst ? stripe : place;
  const std::int64_t row = columnsFirst ? place : stripe;
  // Mirrors the column: with 13 columns, place 0 of a row is column 12. A place past the end, such
  // as 14, gives column -2.
  if (rightToLeft) column = cells.columns - 1 - column;
  return {column, row};
}

// The inverse of cellOf. Mirroring twice gives the first column back, so the same formula serves
// both ways.
std::pair<std::int64_t, std::int64_t> FolderViewGrid::placeOf(Cell cell) const {
  const std::int64_t column = rightToLeft ? cells.columns - 1 - cell.column : cell.column;
  return columnsFirst ? std::pair{column, cell.row} : std::pair{cell.row, column};
}

std::optional<FolderViewGrid> folderViewGrid(const FolderViewState& state, double fontHeight) {
  // The spacing of Plasma's units: the large one is the font's height, the small one a
  // quarter of it (at least 2 px).
  const double largeSpacing = std::round(fontHeight);
  // At the default height of 18, a quarter is 4.5 and the small spacing 4.
  const double smallSpacing = std::max(2.0, std::floor(largeSpacing / 4));
  const double icon = static_cast<double>(state.iconSize);
  // The larger need wins: a 64 px icon needs 64 + 36 + 8 = 108 against 96 for a medium label,
  // while a 48 px icon needs 92, so there the label's 96 decides.
  const double minimumWidth =
      std::max(icon + 2 * largeSpacing + 2 * smallSpacing,
               16.0 * (static_cast<double>(state.labelWidth) * 2 + 4));
  // With a 64 px icon and two text lines this is 64 + 36 + 16 = 116.
  const double minimumHeight =
      icon + fontHeight * static_cast<double>(state.textLines) + 4 * smallSpacing;
  const double width = state.available.size.width;
  const double height = state.available.size.height;
  // An area of 1440 x 856 holds 13 columns of 108 and 7 rows of 116. The 36 and 44 px left over
  // add 2 and 6 px to each cell, which makes it 110 x 122.
  const double columns = std::floor(width / minimumWidth);
  const double rows = std::floor(height / minimumHeight);
  // Stops before the counts are used as divisors below.
  if (!(columns >= 1) || !(rows >= 1)) return std::nullopt;
  FolderViewGrid grid;
  // The spare room is spread over the cells, in whole pixels.
  grid.cells.cellSize = {minimumWidth + std::floor((width - columns * minimumWidth) / columns),
                         minimumHeight + std::floor((height - rows * minimumHeight) / rows)};
  grid.cells.columns = static_cast<std::int64_t>(columns);
  grid.cells.rows = static_cast<std::int64_t>(rows);
  grid.columnsFirst = state.columnsFirst;
  grid.rightToLeft = state.rightToLeft;
  // Desktop coordinates count from the top left of the primary screen, the folder view's.
  grid.cells.origin = {state.available.minX() - state.screen.minX(),
                       state.available.minY() - state.screen.minY()};
  // Aligned right, the columns end at the area's right edge.
  if (state.rightToLeft) grid.cells.origin.x += width - columns * grid.cells.cellSize.width;
  return grid;
}

}  // namespace tessary::host
