// The snapshot's text: its exact form, exact numbers, and the elements that spoil a
// snapshot.
#include "persistence/snapshot_codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace tessary {
namespace {

// Checks the text of a layout snapshot in both directions: its exact characters when written, and
// what is accepted or refused when read. The tests build StoredSnapshotPosition records through
// fileURL, then compare encodeSnapshot's text, decodeSnapshot's records, or the empty optional
// that stands for failure. Since both functions are pure, the tests share nothing and can run in
// any order.
URL fileURL(const char* path) { return URL::fileURL(path); }

TEST(SnapshotCodecTest, EncodesCompactJsonWithBookmarkOnlyWhenThereIsOne) {
  const std::vector<StoredSnapshotPosition> records{
      {Bytes{'b', 'm'}, fileURL("/home/u/Desktop/a b.txt"), 1290, 50.5},
      {std::nullopt, fileURL("/home/u/Desktop/Folder/"), -1, -1},
  };
  // The space in the path becomes %20, the bytes 'b' and 'm' become Ym0=, and whole numbers keep a
  // ".0". The second record has no bookmark, so its object has no such member at all, not a null
  // one.
  EXPECT_EQ(encodeSnapshot(records),
            R"([{"absoluteURL":"file:///home/u/Desktop/a%20b.txt","bookmarkData":"Ym0=","x":1290.0,)"
            R"("y":50.5},{"absoluteURL":"file:///home/u/Desktop/Folder/","x":-1.0,"y":-1.0}])");
  EXPECT_EQ(encodeSnapshot({}), "[]");
}

TEST(SnapshotCodecTest, NumbersReadBackToTheSameDouble) {
  // The fixed seed gives the same values on each run, so a failure can be repeated.
  std::mt19937_64 random(42);
  std::vector<StoredSnapshotPosition> records;
  for (int i = 0; i < 200; ++i) {
    double x = 0;
    double y = 0;
    // Random bits reach doubles of any size, but also NaN and the infinities, which have no
    // encoding and would make the whole text fail; those are drawn again.
    do {
      const std::uint64_t bits = random();
      std::memcpy(&x, &bits, sizeof x);
    } while (!std::isfinite(x));
    y = std::uniform_real_distribution<double>(-5000, 5000)(random);
    records.push_back({std::nullopt, fileURL("/d/item"), x, y});
  }
  records.push_back({std::nullopt, fileURL("/d/item"), -0.0, std::numeric_limits<double>::denorm_min()});
  const std::optional<std::string> text = encodeSnapshot(records);
  ASSERT_TRUE(text);
  EXPECT_EQ(decodeSnapshot(*text), records);
}

TEST(SnapshotCodecTest, NonFiniteCoordinateHasNoEncoding) {
  for (double bad : {std::numeric_limits<double>::quiet_NaN(),
                     std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity()}) {
    // The bad number is in the last record and in y, then in x of a single record, so neither a
    // good record before it nor the other coordinate hides it.
    EXPECT_EQ(encodeSnapshot({{std::nullopt, fileURL("/a"), 1, 1},
                              {std::nullopt, fileURL("/b"), 1, bad}}),
              std::nullopt);
    EXPECT_EQ(encodeSnapshot({{std::nullopt, fileURL("/b"), bad, 1}}), std::nullopt);
  }
}

TEST(SnapshotCodecTest, ReadsMembersInAnyOrderIgnoringOthers) {
  // The nested object under "extra" has an "x" of its own, a string, which must not be taken for
  // the record's x.
  const auto decoded = decodeSnapshot(
      R"( [ {"y": 2, "extra": [1, {"x": "no"}], "x": 1e2, "absoluteURL": "file:///a/b",)"
      R"(     "bookmarkData": null},)"
      R"(   {"bookmarkData": "AAE=", "absoluteURL": "file://localhost/c/", "x": -3, "y": 4.25} ] )");
  ASSERT_TRUE(decoded);
  ASSERT_EQ(decoded->size(), 2u);
  EXPECT_EQ((*decoded)[0], (StoredSnapshotPosition{std::nullopt, fileURL("/a/b"), 100, 2}));
  // AAE= holds the bytes 0 and 1, so a zero byte does not end the bookmark.
  EXPECT_EQ((*decoded)[1].bookmarkData, (Bytes{0, 1}));
  EXPECT_EQ((*decoded)[1].absoluteURL.path(), "/c");
  EXPECT_EQ((*decoded)[1].x, -3);
  EXPECT_EQ((*decoded)[1].y, 4.25);
  EXPECT_EQ(decodeSnapshot("[]"), std::vector<StoredSnapshotPosition>{});
}

TEST(SnapshotCodecTest, OneBadElementSpoilsTheWholeSnapshot) {
  const std::string good = R"({"absoluteURL":"file:///a","x":1,"y":2})";
  const std::vector<std::pair<const char*, std::string>> bad{
      {"not JSON", "[" + good + ","},
      {"not an array", good},
      {"element not an object", "[" + good + ",[1]]"},
      {"no y", "[" + good + R"(,{"absoluteURL":"file:///b","x":1})"},
      {"no absoluteURL", R"([{"x":1,"y":2}])"},
      {"x a string", R"([{"absoluteURL":"file:///a","x":"1","y":2}])"},
      {"y null", R"([{"absoluteURL":"file:///a","x":1,"y":null}])"},
      {"URL a number", R"([{"absoluteURL":5,"x":1,"y":2}])"},
      {"URL does not parse", R"([{"absoluteURL":"file:///a b","x":1,"y":2}])"},
      {"URL relative", R"([{"absoluteURL":"/a","x":1,"y":2}])"},
      {"bookmark a number", R"([{"absoluteURL":"file:///a","x":1,"y":2,"bookmarkData":7}])"},
      {"bookmark bad character", R"([{"absoluteURL":"file:///a","x":1,"y":2,"bookmarkData":"AA-="}])"},
      {"bookmark bad padding", R"([{"absoluteURL":"file:///a","x":1,"y":2,"bookmarkData":"A==="}])"},
      {"bookmark bad length", R"([{"absoluteURL":"file:///a","x":1,"y":2,"bookmarkData":"AAA"}])"},
      {"bookmark line break", R"([{"absoluteURL":"file:///a","x":1,"y":2,"bookmarkData":"AAAA\nAAAA"}])"},
      {"number too large", R"([{"absoluteURL":"file:///a","x":1e400,"y":2}])"},
      {"empty text", ""},
  };
  // The good element is accepted by itself, so the refusals below come from what each case
  // changes.
  ASSERT_TRUE(decodeSnapshot("[" + good + "]"));
  for (const auto& [name, text] : bad) EXPECT_EQ(decodeSnapshot(text), std::nullopt) << name;
}

}  // namespace
}  // namespace tessary
