// The icon points the simulated desktop keeps, by item key, in flat storage: every key's
// bytes in one text block and the entries in one vector sorted by key (byte order, as
// std::string compares), each key once. Reading a state of 10,000 icons fills two blocks
// instead of making 10,000 nodes and strings, and frees them as two. A plain value; one
// thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/geometry.h"

namespace tessary::host {

class StoredPoints {
 public:
  class Builder;

  StoredPoints() = default;
  // The entries, a later one of a key replacing an earlier one.
  StoredPoints(std::initializer_list<std::pair<std::string_view, Point>> entries);

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  // The key and the point of the i-th entry in key order. REQUIRES: i < size().
  std::string_view key(std::size_t i) const {
    return std::string_view(keys_).substr(entries_[i].offset, entries_[i].length);
  }
  const Point& point(std::size_t i) const { return entries_[i].point; }

  // The point stored under key; nullptr when there is none. Valid until the next change.
  const Point* find(std::string_view key) const;

  // The entries in key order, each as a (key, point) pair.
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::pair<std::string_view, Point>;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = value_type;

    Iterator() = default;
    Iterator(const StoredPoints* points, std::size_t at) : points_(points), at_(at) {}
    value_type operator*() const { return {points_->key(at_), points_->point(at_)}; }
    Iterator& operator++() {
      ++at_;
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++at_;
      return before;
    }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.at_ == b.at_; }

   private:
    const StoredPoints* points_ = nullptr;
    std::size_t at_ = 0;
  };
  Iterator begin() const { return {this, 0}; }
  Iterator end() const { return {this, entries_.size()}; }

  // The same keys with the same points (however the blocks are laid out).
  friend bool operator==(const StoredPoints& a, const StoredPoints& b);

 private:
  struct Entry {
    std::uint32_t offset = 0;  // of the key in keys_
    std::uint32_t length = 0;
    Point point;
  };

  std::string keys_;
  std::vector<Entry> entries_;
};

// Gathers entries in any order, a later entry of a key replacing an earlier one, and puts
// them in key order once, at the end.
class StoredPoints::Builder {
 public:
  // Room for `entries` entries with `keyBytes` bytes of keys in all, without growing.
  void reserve(std::size_t entries, std::size_t keyBytes);
  // Throws std::length_error when the keys would pass 4 GiB in all.
  void add(std::string_view key, Point point);
  // The points gathered; the builder is left empty.
  StoredPoints finish();

 private:
  StoredPoints points_;
};

}  // namespace tessary::host
