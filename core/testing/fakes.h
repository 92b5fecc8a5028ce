// Test doubles of the layout coordinator's seams, shared by the tests of every layer that
// builds a coordinator. Single-threaded: each fake is used from the test's thread only.
//
// RecordingPositioning plays the desktop: it reports scripted positions, records every call
// and, unless told otherwise, moves its icons as asked. MemorySnapshots keeps the snapshot in
// memory. Both can write into one shared CallLog, so a test can check the order of calls
// across seams (a snapshot saved before any icon moves).
#pragma once

#include <algorithm>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/layout_coordinator.h"

namespace tessary::fakes {

// The names of seam operations in the order they were called.
struct CallLog {
  std::vector<std::string> calls;
};

class RecordingPositioning : public DesktopPositioning {
 public:
  explicit RecordingPositioning(PositionMap positions = {},
                                std::shared_ptr<CallLog> log = nullptr)
      : positions(std::move(positions)), log_(std::move(log)) {}

  // Reports the scripted positions of the asked URLs (the others are missing), or throws
  // positionsError when set.
  PositionMap currentPositions(const std::vector<URL>& urls) override {
    note("currentPositions");
    positionRequests.push_back(urls);
    if (positionsError) std::rethrow_exception(positionsError);
    PositionMap reported;
    for (const URL& url : urls) {
      const auto found = positions.find(url);
      if (found != positions.end()) reported.insert(*found);
    }
    return reported;
  }

  // Records the placements, then throws applyError when set (after moving the first
  // movesBeforeError icons), else moves the scripted icons when movesIcons is true.
  void applyPlacements(const std::vector<DesktopPlacement>& placements) override {
    note("applyPlacements");
    appliedPlacements.push_back(placements);
    if (afterApply) afterApply();
    const std::size_t moves =
        applyError ? std::min(movesBeforeError, placements.size()) : movesIcons ? placements.size() : 0;
    for (std::size_t i = 0; i < moves; ++i) {
      positions.insert_or_assign(placements[i].url, placements[i].position);
    }
    if (applyError) std::rethrow_exception(applyError);
  }

  PositionMap positions;                 // where the desktop shows each icon
  std::exception_ptr positionsError;     // thrown by currentPositions when set
  std::exception_ptr applyError;         // thrown by applyPlacements when set
  std::size_t movesBeforeError = 0;      // icons moved before applyError is thrown
  std::function<void()> afterApply;      // called by applyPlacements first, when set
  bool movesIcons = true;

  std::vector<std::vector<URL>> positionRequests;
  std::vector<std::vector<DesktopPlacement>> appliedPlacements;

 private:
  void note(const char* call) {
    if (log_) log_->calls.emplace_back(call);
  }

  std::shared_ptr<CallLog> log_;
};

class MemorySnapshots : public LayoutSnapshotStoring {
 public:
  explicit MemorySnapshots(std::optional<PositionMap> stored = std::nullopt,
                           std::shared_ptr<CallLog> log = nullptr)
      : stored(std::move(stored)), log_(std::move(log)) {}

  // Replaces the stored snapshot. Never fails.
  void saveSnapshot(const PositionMap& snapshot) override {
    note("saveSnapshot");
    ++saveCount;
    replaced = stored;
    stored = snapshot;
  }

  // Puts back the snapshot the last save replaced (an empty one when there was none).
  void revertLastSave() override {
    note("revertLastSave");
    if (!replaced) return;
    stored = replaced->value_or(PositionMap{});
    replaced.reset();
  }

  // The stored snapshot, or nothing. Never fails.
  std::optional<PositionMap> loadSnapshot() override {
    note("loadSnapshot");
    ++loadCount;
    return stored;
  }

  std::optional<PositionMap> stored;
  // What the last save replaced, until a revert puts it back.
  std::optional<std::optional<PositionMap>> replaced;
  int saveCount = 0;
  int loadCount = 0;

 private:
  void note(const char* call) {
    if (log_) log_->calls.emplace_back(call);
  }

  std::shared_ptr<CallLog> log_;
};

// An inventory function that returns items and notes "inventory" in log when given.
inline InventoryFunction fixedInventory(std::vector<DesktopItem> items,
                                        std::shared_ptr<CallLog> log = nullptr) {
  return [items = std::move(items), log] {
    if (log) log->calls.emplace_back("inventory");
    return items;
  };
}

}  // namespace tessary::fakes
