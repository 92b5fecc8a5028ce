// A desktop surface held in memory, for tests: a list of items, their stored points, one
// display, and a record of every call, so a test can see which operations a script caused.
// A prepared failure makes every following call throw it. Single-threaded.
#pragma once

#include <exception>
#include <string>
#include <unordered_map>
#include <unordered_set>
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
    keys_.insert(std::string(itemKey(path)));
    items_.push_back(std::move(path));
  }
  // Stores a point directly, as if the item had been moved there before.
  void store(const std::string& path, Point point) { stored_[std::string(itemKey(path))] = point; }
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
    return items_;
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
      const std::string key(itemKey(path));
      if (!keys_.contains(key)) {
        out.emplace_back();
        continue;
      }
      const auto found = stored_.find(key);
      out.emplace_back(found == stored_.end() ? unplacedPosition : found->second);
    }
    return out;
  }

  void setPositions(const Placements& placements) override {
    if (keepRecords_) placementBatches_.push_back(placements);
    failIfAsked();
    for (const auto& [path, point] : placements) {
      const std::string key(itemKey(path));
      if (keys_.contains(key)) stored_[key] = point;
    }
  }

  std::string name() const override { return "memory"; }
  std::vector<Screen> screens() override { return screens_; }

  // What the host asked for.
  int listings() const { return listings_; }
  const std::vector<std::vector<std::string>>& queries() const { return queries_; }
  const std::vector<Placements>& placementBatches() const { return placementBatches_; }
  const std::unordered_map<std::string, Point>& stored() const { return stored_; }

 private:
  void failIfAsked() const {
    if (failure_) std::rethrow_exception(failure_);
  }

  std::vector<std::string> items_;
  std::unordered_set<std::string> keys_;
  std::unordered_map<std::string, Point> stored_;
  std::vector<Screen> screens_ = {Screen{{{0, 0}, {1440, 900}}, {{0, 70}, {1440, 805}}}};
  std::exception_ptr failure_;
  bool keepRecords_ = true;
  int listings_ = 0;
  std::vector<std::vector<std::string>> queries_;
  std::vector<Placements> placementBatches_;
};

}  // namespace tessary::host::testing
