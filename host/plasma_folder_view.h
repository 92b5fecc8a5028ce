// What Plasma's desktop (the folder view containment of plasmashell) keeps and how it lays
// out its icons, as pure values: its configuration as plasmashell reports it, the icon
// positions it stores, and its grid of cells.
//
// The folder view keeps its positions under the key "positions" of its configuration group
// "General": a list value (KConfig's list form, items separated by "," with "\," and "\\"
// escaping a comma and a backslash within an item) whose items, joined with ",", are one
// JSON object. Each member names a screen resolution ("1440x900") and holds an array of
// strings: the number of stripes in use, the cells per stripe, then for each icon its URL
// ("desktop:/name"), its stripe and its place in the stripe. A stripe is a row of the grid
// when the icons are arranged in rows (the default) and a column when they are arranged in
// columns; places count from the left, or from the right when the icons are aligned right.
// Any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/cell_grid.h"
#include "core/geometry.h"

namespace tessary::host {

// The items of a KConfig list value, unescaped; "" is an empty list.
std::vector<std::string> configListItems(std::string_view value);
// The KConfig list value of items: each "\" and "," escaped with "\".
std::string configListValue(const std::vector<std::string>& items);

// The URL by which the folder view names an entry of the Desktop folder: "desktop:/" and
// the name as Qt writes a URL's path, "%", "#", "?" and control bytes percent-encoded.
std::string desktopItemURL(std::string_view name);
// The entry name of such a URL, any percent escape decoded; nothing for a URL of another
// form (another scheme, a name holding "/", an empty name).
std::optional<std::string> desktopItemName(std::string_view url);

// The folder view's settings that decide its layout, as read from plasmashell (see
// plasma_surface.h for the script that reports them). Rectangles are in desktop coordinates
// (origin at the top left of the primary display, y downwards).
struct FolderViewState {
  Rect screen;               // the whole screen the desktop is on
  Rect available;            // the part its icons use (without always-shown panels)
  std::int64_t sortMode = 0; // -1: unsorted, the only mode that keeps icons where put
  bool columnsFirst = false; // icons arranged in columns (stripes are columns)
  bool rightToLeft = false;  // icons aligned right (places count from the right)
  std::int64_t iconSize = 64;   // pixels
  std::int64_t labelWidth = 1;  // 0 narrow, 1 medium, 2 wide
  std::int64_t textLines = 2;
  std::string folderURL = "desktop:/";  // the folder the view shows
  std::string positions;                // the raw value of the "positions" key

  // The key under which positions are kept for this screen, "1440x900".
  std::string resolution() const;
};

// Reads plasmashell's report (a JSON object, see the state script); nothing when it is not
// of that form or a value is out of range.
std::optional<FolderViewState> parseFolderViewState(std::string_view reply);

// The theme's pixel size of icon size setting n (0 = 22 px ... 6 = 256 px); 64 for an
// unknown setting.
std::int64_t folderViewIconPixels(std::int64_t setting);

// One icon's stored place.
struct FolderViewRecord {
  std::string url;
  std::int64_t stripe = 0;
  std::int64_t place = 0;

  friend bool operator==(const FolderViewRecord&, const FolderViewRecord&) = default;
};

// The positions kept for one resolution.
struct FolderViewPositions {
  std::int64_t stripes = 0;
  std::int64_t perStripe = 0;
  std::vector<FolderViewRecord> records;

  friend bool operator==(const FolderViewPositions&, const FolderViewPositions&) = default;
};

// The whole "positions" value: every resolution's positions, those of other resolutions kept
// as they were.
class FolderViewPositionsDocument {
 public:
  // Reads a raw "positions" value. A value that is not a JSON object (an older folder view
  // kept a bare list for one resolution) counts as that list for `resolution`; anything
  // unreadable counts as no positions at all.
  static FolderViewPositionsDocument read(std::string_view rawValue,
                                          const std::string& resolution);

  // The positions of a resolution; nothing when none are kept or they are malformed. A
  // record of a negative or far-off place (beyond 2^20) is left out.
  std::optional<FolderViewPositions> at(const std::string& resolution) const;
  void set(const std::string& resolution, const FolderViewPositions& positions);
  // The JSON text the folder view reads (members in the order of their names, as it
  // writes them), ASCII only.
  std::string text() const;

 private:
  nlohmann::json document_ = nlohmann::json::object();
};

// The folder view's grid: its cells in desktop coordinates, and how a stored (stripe, place)
// maps to a cell.
struct FolderViewGrid {
  CellGrid cells;
  bool columnsFirst = false;
  bool rightToLeft = false;

  // Cells per stripe: columns when stripes are rows, rows when they are columns.
  std::int64_t perStripe() const { return columnsFirst ? cells.rows : cells.columns; }
  // The cell of a stored place; columns and rows beyond the grid stay beyond it.
  Cell cellOf(std::int64_t stripe, std::int64_t place) const;
  // The stored (stripe, place) of a cell.
  std::pair<std::int64_t, std::int64_t> placeOf(Cell cell) const;
};

// The grid the folder view lays out in state.available, as its view computes it: cells at
// least as wide as the icon with spacing (and as wide as the label width asks), as tall as
// the icon with its text lines, widened so that whole cells fill the area. fontHeight is the
// height of the theme's default font (18 px for Noto Sans 10 at 96 dpi, the default).
// Nothing when the area holds no cell.
std::optional<FolderViewGrid> folderViewGrid(const FolderViewState& state,
                                             double fontHeight = 18);

}  // namespace tessary::host
