// The grid of pcmanfm-qt's desktop (LXQt), which it rounds every icon down to: cells as wide
// as the icon or thirteen average characters of the desktop font, whichever is wider, plus
// 4 pixels and the cell margins on both sides; as high as the icon, three lines of the font,
// 4 pixels and the margins, and then spread out: of as many rows as fit the work area (less
// its margins), each row takes an even share of the height left over, in whole pixels above
// and below. Columns take no share. The grid starts at the work area's top-left corner plus
// its margins, and only whole cells count. Measured on pcmanfm-qt 1.2 with several fonts,
// icon sizes and screen heights. Plain values; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/cell_grid.h"
#include "core/geometry.h"
#include "host/font_metrics.h"

namespace tessary::host {

// The desktop font as Qt writes it (QFont::toString: "family,pointSize,pixelSize,styleHint,
// weight,italic,..."), the size in points or pixels.
struct QtFontSpec {
  std::string family;
  double pointSize = 12;  // used when pixelSize is not above zero
  int pixelSize = -1;
  bool bold = false;
  bool italic = false;

  friend bool operator==(const QtFontSpec&, const QtFontSpec&) = default;
};

// Reads a QFont::toString text (quoted as Qt's settings quote it, or not); nothing when it has
// no family or its size is neither a point size above zero nor a pixel size above zero.
std::optional<QtFontSpec> parseQtFont(std::string_view text);

// The pixel size Qt gives the font at dpi (points rounded to whole pixels).
int pixelSizeOf(const QtFontSpec& font, double dpi);

// What the grid depends on, from the [Desktop] group of the profile's settings.conf; each value
// that is missing or cannot be read keeps pcmanfm-qt's default.
struct PcmanfmQtDesktopSettings {
  QtFontSpec font;  // "Font"; default: fontconfig's sans-serif at 12 points
  int iconSize = 48;      // "DesktopIconSize"
  Size cellMargins{3, 1};  // "DesktopCellMargins" = @Size(w h)
  // "WorkAreaMargins" = "left, top, right, bottom"
  double marginLeft = 12;
  double marginTop = 12;
  double marginRight = 12;
  double marginBottom = 12;

  friend bool operator==(const PcmanfmQtDesktopSettings&, const PcmanfmQtDesktopSettings&) =
      default;
};

// The settings in a settings.conf text; the defaults for what it lacks, also when the text is
// not Qt's INI settings at all.
PcmanfmQtDesktopSettings parsePcmanfmQtSettings(std::string_view text);

// The grid over workArea (in any coordinates; the grid is in the same ones) for the settings and
// the font's measures; nothing when not one whole cell fits.
std::optional<CellGrid> pcmanfmQtGrid(const Rect& workArea, const PcmanfmQtDesktopSettings& settings,
                                      const FontMeasures& font);

}  // namespace tessary::host
