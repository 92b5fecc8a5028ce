// Tests of the flat table of stored points: entries in any order come out sorted by key with
// the last point of a repeated key, and look-ups find exactly the stored keys.
#include "host/stored_points.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace tessary::host {
namespace {

using Entries = std::vector<std::pair<std::string, Point>>;

// What an ordered map with the same entries (each replacing the one before) holds.
Entries expectedOf(const Entries& added) {
  std::map<std::string, Point> map;
  for (const auto& [key, point] : added) map[key] = point;
  return Entries(map.begin(), map.end());
}

Entries entriesOf(const StoredPoints& points) {
  Entries out;
  for (const auto& [key, point] : points) out.emplace_back(std::string(key), point);
  return out;
}

TEST(StoredPoints, HoldsEachKeyOnceInKeyOrderWithItsLastPoint) {
  const struct {
    const char* what;
    Entries added;
  } cases[] = {
      {"none", {}},
      {"in order", {{"/d/a", {1, 1}}, {"/d/b", {2, 2}}, {"/d/c", {3, 3}}}},
      {"reversed", {{"/d/c", {3, 3}}, {"/d/b", {2, 2}}, {"/d/a", {1, 1}}}},
      {"two ordered runs", {{"/d/b", {1, 1}}, {"/d/d", {2, 2}}, {"/d/a", {3, 3}}, {"/d/c", {4, 4}}}},
      {"a run then disorder",
       {{"/d/b", {1, 1}}, {"/d/d", {2, 2}}, {"/d/c", {3, 3}}, {"/d/a", {4, 4}}}},
      {"repeated in order", {{"/d/a", {1, 1}}, {"/d/a", {2, 2}}, {"/d/b", {3, 3}}}},
      {"repeated across runs",
       {{"/d/a", {1, 1}}, {"/d/c", {2, 2}}, {"/d/a", {3, 3}}, {"/d/c", {4, 4}}, {"/d/a", {5, 5}}}},
      {"repeated out of order", {{"/d/b", {1, 1}}, {"/d/a", {2, 2}}, {"/d/b", {3, 3}}}},
      // Byte order: a high byte sorts after every ASCII one, a prefix before its extensions.
      {"bytes", {{"/d/\xE9", {1, 1}}, {"/d/z", {2, 2}}, {"/d/", {3, 3}}, {"/d/a b", {4, 4}},
                 {"/d/a", {5, 5}}, {"", {6, 6}}}},
  };
  for (const auto& c : cases) {
    StoredPoints::Builder builder;
    for (const auto& [key, point] : c.added) builder.add(key, point);
    const StoredPoints points = builder.finish();
    const Entries expected = expectedOf(c.added);
    EXPECT_EQ(entriesOf(points), expected) << c.what;
    for (const auto& [key, point] : expected) {
      const Point* found = points.find(key);
      ASSERT_NE(found, nullptr) << c.what << " " << key;
      EXPECT_EQ(*found, point) << c.what << " " << key;
    }
    for (const char* absent : {"/d", "/d/aa", "/d/a/", "/e", "/d/\xE9\xE9"}) {
      EXPECT_EQ(points.find(absent), nullptr) << c.what << " " << absent;
    }
  }
}

TEST(StoredPoints, EqualWhenTheSameKeysHoldTheSamePoints) {
  const StoredPoints direct = {{"/d/a", {1, 2}}, {"/d/b", {3, 4}}};
  // The same entries through replaced keys and another order: another block layout.
  const StoredPoints roundabout = {{"/d/b", {0, 0}}, {"/d/a", {1, 2}}, {"/d/b", {3, 4}}};
  EXPECT_EQ(direct, roundabout);
  EXPECT_NE(direct, (StoredPoints{{"/d/a", {1, 2}}, {"/d/b", {3, 5}}}));
  EXPECT_NE(direct, (StoredPoints{{"/d/a", {1, 2}}, {"/d/c", {3, 4}}}));
  EXPECT_NE(direct, (StoredPoints{{"/d/a", {1, 2}}}));
  EXPECT_EQ(StoredPoints{}, StoredPoints{});
}

TEST(StoredPoints, TheBuilderStartsAfreshAfterFinishing) {
  StoredPoints::Builder builder;
  builder.add("/d/b", {1, 1});
  EXPECT_EQ(builder.finish().size(), 1u);
  builder.add("/d/a", {2, 2});
  const StoredPoints second = builder.finish();
  EXPECT_EQ(entriesOf(second), (Entries{{"/d/a", {2, 2}}}));
}

}  // namespace
}  // namespace tessary::host
