// The settings store keeps AppSettings in the preferences domain, and, as the layout snapshot
// store, the latest snapshot of icon positions under "layoutSnapshot" and the last
// kLayoutHistoryLength of them, newest first, with the time each was saved, under
// "layoutHistory"; and, under "geometryLayouts", the layout last arranged on each of the last
// kGeometryLayoutCount geometries of the primary display.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/desktop_model.h"
#include "core/layout_coordinator.h"
#include "core/utc_timestamp.h"
#include "persistence/file_bookmarks.h"
#include "persistence/preferences_domain.h"
#include "persistence/snapshot_codec.h"

namespace tessary {

inline constexpr std::size_t kLayoutHistoryLength = 20;
inline constexpr std::size_t kGeometryLayoutCount = 6;

// One saved layout, as the history lists it.
struct LayoutHistoryEntry {
  std::optional<Date> time;  // none for a snapshot kept from before there was a history
  std::size_t iconCount = 0;

  friend bool operator==(const LayoutHistoryEntry&, const LayoutHistoryEntry&) = default;
};

// Layout number was asked for, and the history holds only held layouts (number is 0 or
// above held).
struct NoSuchLayout {
  std::size_t number = 0;
  std::size_t held = 0;

  friend bool operator==(const NoSuchLayout&, const NoSuchLayout&) = default;
};

class SettingsStore final : public LayoutSnapshotStoring {
 public:
  // clock gives the time a snapshot is saved at.
  SettingsStore(std::shared_ptr<PreferencesDomain> defaults,
                std::shared_ptr<FileBookmarking> bookmarks,
                std::function<Date()> clock = currentDate)
      : defaults_(std::move(defaults)), bookmarks_(std::move(bookmarks)),
        clock_(std::move(clock)) {}

  // Never fails: a missing key takes its default; spacings are raised to their minimums.
  AppSettings loadSettings() const;
  // Writes the eight keys of the queue's shape and behaviour unchanged, then the pinned items
  // and the excluded patterns as JSON arrays of strings (each only when it holds any or was
  // stored before). Throws std::system_error (the domain's) when a key could not be stored;
  // the keys after it are not written then.
  void saveSettings(const AppSettings& settings) const;

  // Never fails: a snapshot that cannot be stored leaves the previous one. The snapshot also
  // goes to the front of the history, which keeps the newest kLayoutHistoryLength (a history
  // that is missing or cannot be read starts over from the previous snapshot). Keeps the
  // stored bytes it replaces in memory, for revertLastSave, which puts back both.
  void saveSnapshot(const PositionMap& snapshot) override;
  void revertLastSave() override;
  std::optional<PositionMap> loadSnapshot() override;

  // The saved layouts, newest first. Never fails: a history that cannot be read lists the
  // stored snapshot alone, without a time.
  std::vector<LayoutHistoryEntry> layoutHistory() const;
  // The positions of layout number (1 the newest, which is the stored snapshot). Throws
  // NoSuchLayout when the history holds no layout of that number.
  PositionMap loadLayout(std::size_t number);

  // The geometry of the primary display that a layout was kept for last (see
  // saveGeometryLayout); nothing when none was kept or the stored value cannot be read.
  // Never fails.
  std::optional<std::string> lastArrangedGeometry() const;
  // The layout kept for geometry, or nothing. Never fails.
  std::optional<PositionMap> geometryLayout(std::string_view geometry) const;
  // Keeps layout as the one last arranged on geometry, first of the kept geometries, which
  // hold the newest kGeometryLayoutCount (a stored value that cannot be read starts over).
  // Writes nothing when geometry is first already with the same positions. Never fails: a
  // layout that cannot be stored leaves the stored value as it was.
  void saveGeometryLayout(const std::string& geometry, const PositionMap& layout);

  // The domain, shared with the Desktop folder grant.
  PreferencesDomain& defaults() const { return *defaults_; }
  FileBookmarking& bookmarks() const { return *bookmarks_; }

 private:
  // The positions of the records: where two name the same URL, one whose bookmark led to it
  // wins over one that fell back to its stored URL; otherwise the earlier record wins.
  PositionMap positionsOf(const std::vector<StoredSnapshotPosition>& records) const;
  // The records of positions, each with a bookmark of its URL where one can be made.
  std::vector<StoredSnapshotPosition> recordsOf(const PositionMap& positions) const;

  std::shared_ptr<PreferencesDomain> defaults_;
  std::shared_ptr<FileBookmarking> bookmarks_;
  std::function<Date()> clock_;
  // The snapshot's and the history's stored values that the last save replaced (nothing
  // inside: there was none), until a revert puts them back.
  std::optional<std::optional<Bytes>> replacedSnapshot_;
  std::optional<std::optional<Bytes>> replacedHistory_;
};

}  // namespace tessary
