// A desktop surface held in memory, for tests: a list of items, their stored points, one
// display, and a record of every call, so a test can see which operations a script caused.
// A prepared failure makes every following call throw it. Single-threaded.
#pragma once

#include <algorithm>
#include <cstdint>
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
    items_.add(itemKey(path));
    listed_.push_back(std::move(path));
  }
  // Stores the point of an item directly, as if it had been moved there before.
  // REQUIRES: path names an added item.
  void store(std::string_view path, Point point) {
    std::optional<Point>* const item = items_.find(itemKey(path));
    if (item == nullptr) throw std::out_of_range("no such item");
    *item = point;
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
      const std::optional<Point>* const item = items_.find(itemKey(path));
      if (item == nullptr) {
        out.emplace_back();
      } else {
        out.emplace_back(item->value_or(unplacedPosition));
      }
    }
    return out;
  }

  void setPositions(const Placements& placements) override {
    if (keepRecords_) placementBatches_.push_back(placements);
    failIfAsked();
    for (const auto& [path, point] : placements) {
      std::optional<Point>* const item = items_.find(itemKey(path));
      if (item != nullptr) *item = point;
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
    items_.forEach([&](std::string_view key, const std::optional<Point>& point) {
      if (point) out.emplace(key, *point);
    });
    return out;
  }

 private:
  // The items by key: the keys one after another in one text, and an open-addressing index
  // over them, so that an item costs no allocation of its own and a lookup reads few places.
  class ItemTable {
   public:
    // Adds key without a point, unless it is there already.
    void add(std::string_view key) {
      if (find(key) != nullptr) return;
      if (2 * (entries_.size() + 1) > slots_.size()) grow();
      const std::size_t hash = std::hash<std::string_view>{}(key);
      entries_.push_back(Entry{hash, keys_.size(), key.size(), std::nullopt});
      keys_.append(key);
      slots_[freeSlot(hash)] = static_cast<std::uint32_t>(entries_.size());
    }
    // The point of key's item (nothing when it was never placed); nullptr when there is none.
    std::optional<Point>* find(std::string_view key) {
      if (slots_.empty()) return nullptr;
      const std::size_t hash = std::hash<std::string_view>{}(key);
      const std::size_t mask = slots_.size() - 1;
      for (std::size_t slot = hash & mask; slots_[slot] != 0; slot = (slot + 1) & mask) {
        Entry& entry = entries_[slots_[slot] - 1];
        if (entry.hash == hash && keyOf(entry) == key) return &entry.point;
      }
      return nullptr;
    }
    template <typename Visit>
    void forEach(Visit&& visit) const {
      for (const Entry& entry : entries_) visit(keyOf(entry), entry.point);
    }

   private:
    struct Entry {
      std::size_t hash;
      std::size_t offset;  // of the key in keys_
      std::size_t length;
      std::optional<Point> point;
    };

    std::string_view keyOf(const Entry& entry) const {
      return std::string_view(keys_).substr(entry.offset, entry.length);
    }
    std::size_t freeSlot(std::size_t hash) const {
      const std::size_t mask = slots_.size() - 1;
      std::size_t slot = hash & mask;
      while (slots_[slot] != 0) slot = (slot + 1) & mask;
      return slot;
    }
    // Doubles the index (at least 16 slots) and puts every entry back.
    void grow() {
      slots_.assign(std::max<std::size_t>(16, 2 * slots_.size()), 0);
      for (std::size_t i = 0; i < entries_.size(); ++i) {
        slots_[freeSlot(entries_[i].hash)] = static_cast<std::uint32_t>(i + 1);
      }
    }

    std::string keys_;
    std::vector<Entry> entries_;
    std::vector<std::uint32_t> slots_;  // entry index + 1, 0 when free; a power of two of them
  };

  void failIfAsked() const {
    if (failure_) std::rethrow_exception(failure_);
  }

  std::vector<std::string> listed_;
  // By itemKey(): the item's point, nothing when it was never placed.
  ItemTable items_;
  std::vector<Screen> screens_ = {Screen{{{0, 0}, {1440, 900}}, {{0, 70}, {1440, 805}}}};
  std::exception_ptr failure_;
  bool keepRecords_ = true;
  int listings_ = 0;
  std::vector<std::vector<std::string>> queries_;
  std::vector<Placements> placementBatches_;
};

}  // namespace tessary::host::testing
