// A desktop surface held in memory, for tests: a list of items, their stored points, one
// display, and a record of every call, so a test can see which operations a script caused.
// A prepared failure makes every following call throw it. Single-threaded.
#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/desktop_model.h"
#include "host/desktop_surface.h"

namespace tessary::host::testing {

class MemorySurface final : public DesktopSurface {
 public:
  using Placements = std::vector<std::pair<std::string, Point>>;

  // Adds an item as the surface lists it (a folder or disk with a final "/").
  void addItem(std::string path) {
    items_.emplace(std::string(itemKey(path)), std::nullopt);
    listed_.push_back(std::move(path));
  }
  // Stores the point of an item directly, as if it had been moved there before.
  // REQUIRES: path names an added item.
  void store(std::string_view path, Point point) {
    const auto item = items_.find(itemKey(path));
    if (item == items_.end()) throw std::out_of_range("no such item");
    item->second = point;
  }
  void setScreens(std::vector<Screen> screens) { screens_ = std::move(screens); }
  // Whether calls are recorded (on by default); benchmarks turn it off.
  void keepRecords(bool keep) { keepRecords_ = keep; }
  // Every following call of itemPaths, position(s) and setPositions throws error.
  template <typename Error>
  void failWith(Error error) {
    failure_ = std::make_exception_ptr(std::move(error));
  }

  std::vector<std::string> itemPaths() override {
    ++listings_;
    failIfAsked();
    return listed_;
  }

  std::optional<Point> position(const std::string& path) override {
    return positions({path}).front();
  }

  std::vector<std::optional<Point>> positions(const std::vector<std::string>& paths) override {
    if (keepRecords_) queries_.push_back(paths);
    failIfAsked();
    std::vector<std::optional<Point>> out;
    out.reserve(paths.size());
    for (const std::string& path : paths) {
      const auto item = items_.find(itemKey(path));
      if (item == items_.end()) {
        out.emplace_back();
      } else {
        out.emplace_back(item->second.value_or(unplacedPosition));
      }
    }
    return out;
  }

  void setPositions(const Placements& placements) override {
    if (keepRecords_) placementBatches_.push_back(placements);
    failIfAsked();
    for (const auto& [path, point] : placements) {
      const auto item = items_.find(itemKey(path));
      if (item != items_.end()) item->second = point;
    }
  }

  std::string name() const override { return "memory"; }
  std::vector<Screen> screens() override { return screens_; }

  // What the host asked for.
  int listings() const { return listings_; }
  const std::vector<std::vector<std::string>>& queries() const { return queries_; }
  const std::vector<Placements>& placementBatches() const { return placementBatches_; }
  // The points of the placed items, by itemKey().
  std::unordered_map<std::string, Point> stored() const {
    std::unordered_map<std::string, Point> out;
    for (const auto& [key, point] : items_) {
      if (point) out.emplace(key, *point);
    }
    return out;
  }

 private:
  // Heterogeneous lookup, so that finding a path makes no string.
  struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const {
      return std::hash<std::string_view>{}(key);
    }
  };

  void failIfAsked() const {
    if (failure_) std::rethrow_exception(failure_);
  }

  std::vector<std::string> listed_;
  // By itemKey(): the item's point, nothing when it was never placed.
  std::unordered_map<std::string, std::optional<Point>, KeyHash, std::equal_to<>> items_;
  std::vector<Screen> screens_ = {Screen{{{0, 0}, {1440, 900}}, {{0, 70}, {1440, 805}}}};
  std::exception_ptr failure_;
  bool keepRecords_ = true;
  int listings_ = 0;
  std::vector<std::vector<std::string>> queries_;
  std::vector<Placements> placementBatches_;
};

}  // namespace tessary::host::testing
