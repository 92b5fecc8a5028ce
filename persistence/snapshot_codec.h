// The text of the layout snapshot, and of the history of snapshots.
//
// A snapshot is a compact JSON array with one object per icon,
//   {"absoluteURL": "<URL>", "bookmarkData": "<base64>", "x": <number>, "y": <number>}
// where "bookmarkData" is present only when a bookmark was made (missing or null when read:
// none) and members of other names are ignored when reading. Numbers are written so that
// they read back to the same double. Pure functions, any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/date.h"
#include "core/url.h"
#include "persistence/preferences_domain.h"

namespace tessary {

// One icon of a snapshot.
struct StoredSnapshotPosition {
  std::optional<Bytes> bookmarkData;  // absent when no bookmark could be made
  URL absoluteURL;                    // the item's URL as the caller gave it
  double x = 0;
  double y = 0;

  friend bool operator==(const StoredSnapshotPosition&, const StoredSnapshotPosition&) = default;
};

// The snapshot's text; nothing when a coordinate is not a finite number (JSON has no form
// for it).
std::optional<std::string> encodeSnapshot(const std::vector<StoredSnapshotPosition>& records);

// The records, in array order; nothing when the text is not a JSON array or any element is
// not an object with a "absoluteURL" string that parses as a URL, finite numbers "x" and "y",
// and, if present and not null, a "bookmarkData" string in canonical base64.
std::optional<std::vector<StoredSnapshotPosition>> decodeSnapshot(std::string_view text);

// One layout of the history: when it was saved (unknown for one kept from before there was a
// history) and its icons.
struct StoredLayout {
  std::optional<Date> time;
  std::vector<StoredSnapshotPosition> records;

  friend bool operator==(const StoredLayout&, const StoredLayout&) = default;
};

// The history's text: a compact JSON array, newest first, of
//   {"time": <seconds since 1970, or null>, "layout": <a snapshot's array>}
// Nothing when a time or a coordinate is not a finite number.
std::optional<std::string> encodeLayoutHistory(const std::vector<StoredLayout>& layouts);

// The layouts, in array order; nothing when the text is not a JSON array of objects whose
// "layout" is a snapshot's array as decodeSnapshot reads it and whose "time", if present and
// not null, is a finite number.
std::optional<std::vector<StoredLayout>> decodeLayoutHistory(std::string_view text);

// The layout last arranged on a primary display of one geometry (core/screens.h names it).
struct StoredGeometryLayout {
  std::string geometry;
  std::vector<StoredSnapshotPosition> records;

  friend bool operator==(const StoredGeometryLayout&, const StoredGeometryLayout&) = default;
};

// The text of the layouts per geometry: a compact JSON array, the geometry arranged last
// first, of
//   {"geometry": "<name>", "layout": <a snapshot's array>}
// Nothing when a coordinate is not a finite number or a name is not ASCII.
std::optional<std::string> encodeGeometryLayouts(const std::vector<StoredGeometryLayout>& layouts);

// The layouts, in array order; nothing when the text is not a JSON array of objects with a
// "geometry" string of ASCII and a "layout" that is a snapshot's array as decodeSnapshot
// reads it.
std::optional<std::vector<StoredGeometryLayout>> decodeGeometryLayouts(std::string_view text);

}  // namespace tessary
