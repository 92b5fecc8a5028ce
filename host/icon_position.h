// The icon positions that GTK desktops (Nemo, Caja) keep in file metadata: the text "x,y" of
// whole pixels giving the top-left corner of the icon image, and the conversion between that
// corner and the desktop point that names the icon (the centre of its image, in desktop
// coordinates). Pure functions; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/geometry.h"

namespace tessary::host {

// A stored icon corner in the desktop's own pixels.
struct StoredIconPosition {
  long long x = 0;
  long long y = 0;

  friend bool operator==(const StoredIconPosition&, const StoredIconPosition&) = default;
};

// Reads "x,y": two decimal integers (an optional leading '-') separated by one comma, nothing
// else; nothing when the text is not of that form or a number does not fit.
std::optional<StoredIconPosition> parseIconPosition(std::string_view text);

// The text "x,y" that parseIconPosition reads back.
std::string formatIconPosition(StoredIconPosition position);

// Where the desktop's pixels for one icon sit relative to the desktop coordinates: the origin
// of the window whose pixels the stored corner counts from (a monitor's desktop window or the
// whole screen), as a desktop point, and the side of the icon image.
struct IconFrame {
  Point storageOrigin;
  double iconSize = 48;
};

// The desktop point (centre of the icon image) of a stored corner.
Point desktopPointOf(StoredIconPosition stored, const IconFrame& frame);

// The stored corner that shows the icon's centre nearest to point, rounded to whole pixels
// (halves away from zero); nothing when a coordinate is not finite or does not fit.
std::optional<StoredIconPosition> storedPositionOf(Point point, const IconFrame& frame);

}  // namespace tessary::host
