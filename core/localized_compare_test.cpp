// Tests of the localized standard comparison and of how its locale is chosen.
#include "core/localized_compare.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace tessary {
namespace {

int sign(int value) { return (value > 0) - (value < 0); }

TEST(LocalizedCompareTest, FinderLikeNameOrder) {
  struct Case {
    std::string a;
    std::string b;
    int order;
  };
  const Case cases[] = {
      {"file2", "file10", -1},
      {"file10", "file2", 1},
      {"File10", "file2", 1},
      {"a", "A", 0},
      {"Report.PDF", "report.pdf", 0},
      {"a", "b", -1},
      {"B", "a", 1},
      {"", "a", -1},
      {"Photo 9.jpg", "Photo 10.jpg", -1},
      {"v1.2.10", "v1.2.9", 1},
      {"\xE6\x96\x87\xE4\xBB\xB6", "\xE6\x96\x87\xE4\xBB\xB6", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a + " vs " + c.b);
    EXPECT_EQ(sign(localizedStandardCompare(c.a, c.b)), c.order);
    EXPECT_EQ(sign(localizedStandardCompare(c.b, c.a)), -c.order);
    // The sort keys order names exactly as the comparison does.
    EXPECT_EQ(sign(localizedSortKey(c.a).compare(localizedSortKey(c.b))), c.order);
  }
}

TEST(LocalizedCompareTest, SortKeysAgreeWithTheComparisonOnEveryPair) {
  const std::vector<std::string> names = {
      "", "a", "A", "a1", "a01", "a2", "a10", "a 10", "b", "\xC3\xA9t\xC3\xA9", "ete", "Zebra",
      "\xE6\x96\x87\xE4\xBB\xB6", "\xF0\x9F\x98\x80 smile", "x\xFFy", "x\xEF\xBF\xBDy",
      std::string(300, 'q'), "tab\tname", "9", "10", "Folder 00100", "file 00101.txt"};
  for (const std::string& a : names) {
    for (const std::string& b : names) {
      SCOPED_TRACE(a + " vs " + b);
      EXPECT_EQ(sign(localizedSortKey(a).compare(localizedSortKey(b))),
                sign(localizedStandardCompare(a, b)));
    }
  }
}

// Accents count (secondary strength); which way they order is the locale's.
TEST(LocalizedCompareTest, AccentsDistinguishNames) {
  const std::string plain = "resume";
  const std::string accented = "r\xC3\xA9sum\xC3\xA9";
  const int order = sign(localizedStandardCompare(plain, accented));
  EXPECT_NE(order, 0);
  EXPECT_EQ(sign(localizedStandardCompare(accented, plain)), -order);
  EXPECT_EQ(localizedStandardCompare("R\xC3\xA9sum\xC3\xA9", accented), 0);
}

TEST(LocalizedCompareTest, IllFormedUTF8IsOrderedWithoutFailing) {
  const std::string broken = "a\xFF\xC3";
  EXPECT_EQ(localizedStandardCompare(broken, broken), 0);
  EXPECT_EQ(sign(localizedStandardCompare(broken, "b")), -sign(localizedStandardCompare("b", broken)));
}

TEST(LocalizedCompareTest, OneCollatorServesSeveralThreads) {
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&wrong] {
      for (int i = 0; i < 2000; ++i) {
        if (localizedStandardCompare("file" + std::to_string(i), "file" + std::to_string(i + 1)) >= 0) {
          ++wrong;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(CollationLocaleNameTest, FirstSetVariableWithoutCodesetOrModifier) {
  struct Case {
    const char* lcAll;
    const char* lcCollate;
    const char* lang;
    std::string expected;
  };
  const Case cases[] = {
      {nullptr, nullptr, nullptr, "root"},
      {"", "", "", "root"},
      {"C", "de_DE.UTF-8", "fr_FR", "root"},
      {"POSIX", nullptr, "fr_FR", "root"},
      {"C.UTF-8", nullptr, nullptr, "root"},
      {"sv_SE.UTF-8", "de_DE", "fr_FR", "sv_SE"},
      {"", "de_DE.UTF-8@euro", "fr_FR", "de_DE"},
      {nullptr, nullptr, "zh_CN.GB18030", "zh_CN"},
      {nullptr, nullptr, "ca_ES@valencia", "ca_ES"},
      {nullptr, nullptr, "en", "en"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(collationLocaleName(c.lcAll, c.lcCollate, c.lang), c.expected)
        << (c.lcAll ? c.lcAll : "-") << " " << (c.lcCollate ? c.lcCollate : "-") << " "
        << (c.lang ? c.lang : "-");
  }
}

}  // namespace
}  // namespace tessary
