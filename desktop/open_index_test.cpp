// Tests of the open-addressing index: look-ups after inserts (plain and find-or-insert) and
// erases that collide, that wrap around the end of the slots, and across growth, against a
// plain map of the same contents.
#include "desktop/open_index.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>

namespace tessary {
namespace {

// Every number in expected is found under its hash, and every number taken out is not.
void expectSame(const OpenIndex& index, const std::map<std::uint32_t, std::size_t>& expected,
                std::uint32_t numbers) {
  EXPECT_EQ(index.size(), expected.size());
  for (std::uint32_t number = 0; number < numbers; ++number) {
    const auto it = expected.find(number);
    const std::size_t hash = it != expected.end() ? it->second : number * 7u;
    const std::uint32_t found = index.find(hash, [&](std::uint32_t n) { return n == number; });
    EXPECT_EQ(found, it != expected.end() ? number : OpenIndex::kNone) << number;
  }
}

TEST(OpenIndexTest, FindsWhatIsInAfterCollidingInsertsAndErases) {
  struct Case {
    const char* name;
    std::size_t (*hashOf)(std::uint32_t);
  };
  const Case cases[] = {
      // Every number in one run of slots.
      {"all alike", [](std::uint32_t) -> std::size_t { return 5; }},
      // Runs that start near the last slot and wrap around to the first ones.
      {"at the end", [](std::uint32_t n) -> std::size_t { return 13 + n % 3; }},
      {"spread", [](std::uint32_t n) -> std::size_t { return n * 0x9e3779b97f4a7c15ULL; }},
      // Distinct hashes whose low bits agree: the same home slot, told apart by the tag.
      {"same home", [](std::uint32_t n) -> std::size_t { return (std::size_t{n} << 20) | 3; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenIndex index;
    std::map<std::uint32_t, std::size_t> expected;
    std::mt19937 random(7);
    constexpr std::uint32_t kNumbers = 40;
    // Starts in the smallest table (16 slots, 8 numbers) and grows, with erases between.
    for (int step = 0; step < 400; ++step) {
      const std::uint32_t number = random() % kNumbers;
      const auto isNumber = [&](std::uint32_t n) { return n == number; };
      if (expected.contains(number) && step % 3 == 0) {
        // Already in: found, not added again.
        EXPECT_EQ(index.findOrInsert(expected.at(number), number, isNumber), number);
      } else if (expected.contains(number)) {
        index.erase(expected.at(number), number);
        expected.erase(number);
      } else if (expected.size() < 8 || step > 200) {
        if (step % 2 == 0) {
          index.insert(c.hashOf(number), number);
        } else {
          EXPECT_EQ(index.findOrInsert(c.hashOf(number), number, isNumber), OpenIndex::kNone);
        }
        expected.emplace(number, c.hashOf(number));
      }
      expectSame(index, expected, kNumbers);
      if (testing::Test::HasFailure()) return;
    }
  }
}

TEST(OpenIndexTest, ErasingWhatIsNotThereChangesNothing) {
  OpenIndex index;
  index.erase(3, 1);  // empty
  index.insert(3, 1);
  index.insert(3, 2);
  index.erase(3, 9);
  index.erase(4, 9);
  expectSame(index, {{1, 3}, {2, 3}}, 10);
  index.clear();
  expectSame(index, {}, 10);
}

}  // namespace
}  // namespace tessary
