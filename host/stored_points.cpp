// The flat table of stored points: gathering entries, putting them in key order once, and
// finding a key by binary search. One thread at a time.
#include "host/stored_points.h"

#include <algorithm>
#include <stdexcept>

namespace tessary::host {

void StoredPoints::Builder::reserve(std::size_t entries, std::size_t keyBytes) {
  points_.entries_.reserve(entries);
  points_.keys_.reserve(keyBytes);
}

void StoredPoints::Builder::add(std::string_view key, Point point) {
  std::string& keys = points_.keys_;
  if (key.size() > UINT32_MAX - keys.size()) throw std::length_error("stored point keys");
  points_.entries_.push_back({static_cast<std::uint32_t>(keys.size()),
                              static_cast<std::uint32_t>(key.size()), point});
  keys.append(key);
}

StoredPoints StoredPoints::Builder::finish() {
  StoredPoints points = std::move(points_);
  points_ = StoredPoints();
  std::vector<Entry>& entries = points.entries_;
  const auto keyOf = [&](const Entry& entry) {
    return std::string_view(points.keys_).substr(entry.offset, entry.length);
  };
  const auto before = [&](const Entry& a, const Entry& b) { return keyOf(a) < keyOf(b); };
  // As a rule the entries come in order already (the state file is written so); entries
  // added after an ordered run, in order among themselves, are merged into it.
  bool distinct = true;
  std::size_t descent = 0;  // the first entry smaller than the one before it; 0: none
  for (std::size_t i = 1; i < entries.size() && descent == 0; ++i) {
    const int order = keyOf(entries[i - 1]).compare(keyOf(entries[i]));
    if (order > 0) descent = i;
    if (order == 0) distinct = false;
  }
  if (descent != 0) {
    distinct = false;
    const auto middle = entries.begin() + static_cast<std::ptrdiff_t>(descent);
    // Both keep entries of one key in the order they were added, so the last one is known.
    if (std::is_sorted(middle, entries.end(), before)) {
      std::inplace_merge(entries.begin(), middle, entries.end(), before);
    } else {
      std::stable_sort(entries.begin(), entries.end(), before);
    }
  }
  if (!distinct) {
    // Of each run of one key, the last entry stays.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (i + 1 < entries.size() && keyOf(entries[i]) == keyOf(entries[i + 1])) continue;
      entries[kept++] = entries[i];
    }
    entries.resize(kept);
  }
  return points;
}

StoredPoints::StoredPoints(std::initializer_list<std::pair<std::string_view, Point>> entries) {
  Builder builder;
  for (const auto& [key, point] : entries) builder.add(key, point);
  *this = builder.finish();
}

const Point* StoredPoints::find(std::string_view key) const {
  std::size_t low = 0, high = entries_.size();
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    if (this->key(middle) < key) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low < entries_.size() && this->key(low) == key ? &entries_[low].point : nullptr;
}

bool operator==(const StoredPoints& a, const StoredPoints& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a.key(i) != b.key(i) || a.point(i) != b.point(i)) return false;
  }
  return true;
}

}  // namespace tessary::host
