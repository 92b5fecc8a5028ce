// The settings store keeps AppSettings in the preferences domain, and, as the layout snapshot
// store, the one snapshot of icon positions under "layoutSnapshot".
#pragma once

#include <memory>
#include <optional>

#include "core/desktop_model.h"
#include "core/layout_coordinator.h"
#include "persistence/file_bookmarks.h"
#include "persistence/preferences_domain.h"

namespace tessary {

class SettingsStore final : public LayoutSnapshotStoring {
 public:
  SettingsStore(std::shared_ptr<PreferencesDomain> defaults,
                std::shared_ptr<FileBookmarking> bookmarks)
      : defaults_(std::move(defaults)), bookmarks_(std::move(bookmarks)) {}

  // Never fails: a missing key takes its default; spacings are raised to their minimums.
  AppSettings loadSettings() const;
  // Writes all eight keys, unchanged. Throws std::system_error (the domain's) when a key
  // could not be stored; the keys after it are not written then.
  void saveSettings(const AppSettings& settings) const;

  // Never fails: a snapshot that cannot be stored leaves the previous one. Keeps the stored
  // bytes it replaces in memory, for revertLastSave.
  void saveSnapshot(const PositionMap& snapshot) override;
  void revertLastSave() override;
  std::optional<PositionMap> loadSnapshot() override;

  // The domain, shared with the Desktop folder grant.
  PreferencesDomain& defaults() const { return *defaults_; }
  FileBookmarking& bookmarks() const { return *bookmarks_; }

 private:
  std::shared_ptr<PreferencesDomain> defaults_;
  std::shared_ptr<FileBookmarking> bookmarks_;
  // The snapshot's stored value that the last save replaced (nothing inside: there was
  // none), until a revert puts it back.
  std::optional<std::optional<Bytes>> replacedSnapshot_;
};

}  // namespace tessary
