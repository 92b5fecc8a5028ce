// Tests of the localized standard comparison and of how its locale is chosen.
#include "core/localized_compare.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace tessary {
namespace {

// Pins the ordering of names and the choice of locale against fixed expectations. The ordering
// tests build a collation from an explicit locale name and reduce its results to -1, 0 or 1,
// because only the sign of a comparison is promised. They check both direct comparison and sort
// keys, which must agree. The locale tests pass the variable values as arguments, so nothing here
// reads or changes the environment.
int sign(int value) { return (value > 0) - (value < 0); }

TEST(LocalizedCompareTest, FinderLikeNameOrder) {
  const NameCollation names("root");
  struct Case {
    std::string a;
    std::string b;
    int order;
  };
  // Several rows fail under plain byte order: "file10" would precede "file2" because '1' < '2',
  // and "File10" would precede "file2" because 'F' < 'f'. Here 10 > 2 decides both.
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
    EXPECT_EQ(sign(names.compare(c.a, c.b)), c.order);
    EXPECT_EQ(sign(names.compare(c.b, c.a)), -c.order);
    // The sort keys order names exactly as the comparison does.
    EXPECT_EQ(sign(names.sortKey(c.a).compare(names.sortKey(c.b))), c.order);
  }
}

TEST(LocalizedCompareTest, SortKeysAgreeWithTheComparisonOnEveryPair) {
  const NameCollation collation("root");
  // "a1" and "a01" have equal numeric value, and the byte FF compares as U+FFFD, so both kinds of
  // tie are covered. The 300 letters need a key longer than the initial 64-byte buffer, which
  // makes sortKey grow it and ask again.
  const std::vector<std::string> names = {
      "", "a", "A", "a1", "a01", "a2", "a10", "a 10", "b", "\xC3\xA9t\xC3\xA9", "ete", "Zebra",
      "\xE6\x96\x87\xE4\xBB\xB6", "\xF0\x9F\x98\x80 smile", "x\xFFy", "x\xEF\xBF\xBDy",
      std::string(300, 'q'), "tab\tname", "9", "10", "Folder 00100", "file 00101.txt"};
  for (const std::string& a : names) {
    for (const std::string& b : names) {
      SCOPED_TRACE(a + " vs " + b);
      // std::string compares chars as unsigned bytes, so key bytes of 0x80 and above order
      // correctly.
      EXPECT_EQ(sign(collation.sortKey(a).compare(collation.sortKey(b))),
                sign(collation.compare(a, b)));
    }
  }
}

// Accents count (secondary strength); which way they order is the locale's.
TEST(LocalizedCompareTest, AccentsDistinguishNames) {
  const NameCollation names("root");
  const std::string plain = "resume";
  const std::string accented = "r\xC3\xA9sum\xC3\xA9";
  const int order = sign(names.compare(plain, accented));
  EXPECT_NE(order, 0);
  EXPECT_EQ(sign(names.compare(accented, plain)), -order);
  EXPECT_EQ(names.compare("R\xC3\xA9sum\xC3\xA9", accented), 0);
}

TEST(LocalizedCompareTest, IllFormedUTF8IsOrderedWithoutFailing) {
  const NameCollation names("root");
  // FF never occurs in UTF-8, and C3 is a lead byte with no continuation after it.
  const std::string broken = "a\xFF\xC3";
  EXPECT_EQ(names.compare(broken, broken), 0);
  EXPECT_EQ(sign(names.compare(broken, "b")), -sign(names.compare("b", broken)));
}

TEST(LocalizedCompareTest, OneCollatorServesSeveralThreads) {
  const NameCollation names("en_US");
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&wrong, &names] {
      for (int i = 0; i < 2000; ++i) {
        // Neighbours must be strictly ascending, even where the digit count grows, as from "file9"
        // to "file10".
        if (names.compare("file" + std::to_string(i), "file" + std::to_string(i + 1)) >= 0) {
          ++wrong;
        }
      }
    });
  }
  // The threads hold references to names and wrong, so they must finish before either is read for
  // the result or destroyed.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(LocalizedCompareTest, TheLocaleDecides) {
  // Swedish puts "ö" after "z"; the root collation puts it beside "o".
  const std::string z = "z";
  const std::string oUmlaut = "\xC3\xB6";
  // Byte order would put C3 after 'z' (7A), so this also shows that a real collator is in use.
  EXPECT_LT(NameCollation("root").compare(oUmlaut, z), 0);
  EXPECT_LT(NameCollation("de_DE").compare(oUmlaut, z), 0);
  const NameCollation swedish("sv_SE");
  EXPECT_GT(swedish.compare(oUmlaut, z), 0);
  EXPECT_GT(swedish.sortKey(oUmlaut).compare(swedish.sortKey(z)), 0);
  // A copy orders as the original does.
  const NameCollation copy = swedish;
  EXPECT_GT(copy.compare(oUmlaut, z), 0);
}

TEST(CollationLocaleNameTest, FirstSetVariableWithoutCodesetOrModifier) {
  struct Case {
    const char* lcAll;
    const char* lcCollate;
    const char* lang;
    std::string expected;
  };
  // A "C" in the first variable ends the search instead of falling through to "de_DE.UTF-8".
  // "C.UTF-8" gives "root" because the codeset is cut before the name is tested.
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
    // Null values are printed as "-" because streaming a null char pointer is undefined.
    EXPECT_EQ(collationLocaleName(c.lcAll, c.lcCollate, c.lang), c.expected)
        << (c.lcAll ? c.lcAll : "-") << " " << (c.lcCollate ? c.lcCollate : "-") << " "
        << (c.lang ? c.lang : "-");
  }
}

}  // namespace
}  // namespace tessary
