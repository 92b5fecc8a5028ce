// An index from a hash to the numbers of the elements that have it: the look-up part of a
// hash table whose elements the owner keeps elsewhere (in a vector, by number). Open
// addressing with linear probing in one array of slots, each the element's number and the
// low bits of its hash, so a look-up touches one cache line as a rule and the index is freed
// as one block. The owner says which element a look-up is after (a predicate on numbers), so
// one index can serve any key the owner derives from its elements. A plain value; one thread
// at a time.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessary {

class OpenIndex {
 public:
  static constexpr std::uint32_t kNone = UINT32_MAX;

  // Makes room for count elements without growing.
  void reserve(std::size_t count) {
    const std::size_t wanted = std::bit_ceil(std::max<std::size_t>(16, count * 2));
    if (wanted > slots_.size()) rehash(wanted);
  }
  void clear() {
    slots_.clear();
    size_ = 0;
  }
  std::size_t size() const { return size_; }

  // The number of the first element with hash for which matches(number) holds; kNone when
  // there is none.
  template <typename Matches>
  std::uint32_t find(std::size_t hash, Matches&& matches) const {
    if (slots_.empty()) return kNone;
    const std::uint32_t tag = tagOf(hash);
    for (std::size_t i = hash & mask(); slots_[i].number != kEmpty; i = (i + 1) & mask()) {
      if (slots_[i].tag == tag && matches(slots_[i].number)) return slots_[i].number;
    }
    return kNone;
  }

  // Adds element number with hash. REQUIRES: number < kNone and not already in the index.
  void insert(std::size_t hash, std::uint32_t number) {
    if ((size_ + 1) * 2 > slots_.size()) rehash(std::max<std::size_t>(16, slots_.size() * 2));
    std::size_t i = hash & mask();
    while (slots_[i].number != kEmpty) i = (i + 1) & mask();
    slots_[i] = Slot{number, tagOf(hash)};
    ++size_;
  }

  // The number of the first element with hash for which matches(number) holds, as find
  // gives it; when there is none, adds element number with hash (REQUIRES then as insert)
  // and gives kNone. One probe for both.
  template <typename Matches>
  std::uint32_t findOrInsert(std::size_t hash, std::uint32_t number, Matches&& matches) {
    if ((size_ + 1) * 2 > slots_.size()) rehash(std::max<std::size_t>(16, slots_.size() * 2));
    const std::uint32_t tag = tagOf(hash);
    std::size_t i = hash & mask();
    for (; slots_[i].number != kEmpty; i = (i + 1) & mask()) {
      if (slots_[i].tag == tag && matches(slots_[i].number)) return slots_[i].number;
    }
    slots_[i] = Slot{number, tag};
    ++size_;
    return kNone;
  }

  // Asks the processor to fetch the slot where a look-up of hash starts, for a look-up or
  // insert soon after (without growth in between) to find it in the cache. Changes nothing.
  void prefetch(std::size_t hash) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[hash & mask()]);
  }

  // Removes element number, which was inserted with hash; nothing when it is not there.
  void erase(std::size_t hash, std::uint32_t number) {
    if (slots_.empty()) return;
    std::size_t i = hash & mask();
    while (slots_[i].number != number) {
      if (slots_[i].number == kEmpty) return;
      i = (i + 1) & mask();
    }
    // Backward shift: every later slot of the run that may move into the hole does, so no
    // run is ever broken by an empty slot.
    for (std::size_t j = (i + 1) & mask(); slots_[j].number != kEmpty; j = (j + 1) & mask()) {
      const std::size_t home = slots_[j].tag & mask();
      const bool homeOutsideHoleToJ = i <= j ? (home <= i || home > j) : (home <= i && home > j);
      if (homeOutsideHoleToJ) {
        slots_[i] = slots_[j];
        i = j;
      }
    }
    slots_[i] = Slot{};
    --size_;
  }

 private:
  static constexpr std::uint32_t kEmpty = UINT32_MAX;

  // The hash's low 32 bits: compared before the predicate is asked, and the source of the
  // home slot, so a rehash needs no hash function. (Numbers are 32 bits, so no table grows
  // past 2^32 slots.)
  struct Slot {
    std::uint32_t number = kEmpty;
    std::uint32_t tag = 0;
  };

  static std::uint32_t tagOf(std::size_t hash) { return static_cast<std::uint32_t>(hash); }
  std::size_t mask() const { return slots_.size() - 1; }

  void rehash(std::size_t capacity) {
    std::vector<Slot> old(capacity);
    old.swap(slots_);
    for (const Slot& slot : old) {
      if (slot.number == kEmpty) continue;
      std::size_t i = slot.tag & mask();
      while (slots_[i].number != kEmpty) i = (i + 1) & mask();
      slots_[i] = slot;
    }
  }

  std::vector<Slot> slots_;  // size 0 or a power of two, at most half full
  std::size_t size_ = 0;
};

}  // namespace tessary
