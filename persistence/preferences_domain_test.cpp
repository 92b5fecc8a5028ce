// The behaviour every preferences domain shares, run against the file domain and the
// in-memory one: typed round trips, a stored false against a missing key, and the
// conversions of the typed reads.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "persistence/file_preferences_domain.h"
#include "persistence/testing/memory_preferences.h"
#include "persistence/testing/temp_folder.h"

namespace tessary {
namespace {

// Runs one set of checks against two implementations of PreferencesDomain, so that they cannot
// drift apart. A factory type hides how each is built, and the fixture makes one domain from it
// for each test. The tests write through the interface and read back through it, without looking
// at the file itself. The last test walks a table that pins all four typed reads for one stored
// value per row, with a new domain each time.
struct FileDomainFactory {
  TempFolder folder;
  std::unique_ptr<PreferencesDomain> make() {
    // The path is fixed within the folder, so two domains made by one factory would share a file.
    // Separate storage needs a separate factory.
    return std::make_unique<FilePreferencesDomain>(folder / "tessary" / "prefs.json");
  }
};

struct MemoryDomainFactory {
  std::unique_ptr<PreferencesDomain> make() { return std::make_unique<MemoryPreferencesDomain>(); }
};

template <typename Factory>
class PreferencesDomainTest : public ::testing::Test {
 protected:
  // The factory must stay above the domain: members are initialised in order and the domain's
  // initialiser calls make(). Destruction runs in reverse, so the domain goes before the folder
  // that holds its file.
  Factory factory;
  std::unique_ptr<PreferencesDomain> domain = factory.make();
};

using Factories = ::testing::Types<FileDomainFactory, MemoryDomainFactory>;
// Each TYPED_TEST below is run once per factory in the list; a further implementation joins by
// adding its factory there.
TYPED_TEST_SUITE(PreferencesDomainTest, Factories);

TYPED_TEST(PreferencesDomainTest, EveryTypeReadsBackAsWritten) {
  // The base class depends on the type parameter, so the member is found only through this->.
  PreferencesDomain& d = *this->domain;
  const Bytes bytes{0x00, 0xFF, 0x10, 0x80, 0x7F};
  d.setBool("bool", true);
  // The sum is 0.30000000000000004, which takes 17 digits to write. A store that rounded to 15
  // would give back 0.3 and fail the exact comparison.
  d.setDouble("double", 0.1 + 0.2);
  d.setDouble("negativeZero", -0.0);
  d.setDouble("huge", 1.7976931348623157e308);
  d.setString("string", "dateAdded \"quoted\" \xE6\x95\xB4\xE7\x90\x86");
  d.setString("empty", "");
  d.setData("data", bytes);
  d.setData("noBytes", {});

  EXPECT_TRUE(d.boolForKey("bool"));
  EXPECT_EQ(d.doubleForKey("double"), 0.1 + 0.2);
  // -0.0 equals 0.0, so an equality check would miss a lost sign.
  EXPECT_TRUE(std::signbit(d.doubleForKey("negativeZero")));
  EXPECT_EQ(d.doubleForKey("huge"), 1.7976931348623157e308);
  EXPECT_EQ(d.stringForKey("string"), "dateAdded \"quoted\" \xE6\x95\xB4\xE7\x90\x86");
  EXPECT_EQ(d.stringForKey("empty"), "");
  EXPECT_EQ(d.dataForKey("data"), bytes);
  // Empty data is still a value: a read that gave nothing would not equal an empty Bytes.
  EXPECT_EQ(d.dataForKey("noBytes"), Bytes{});
  for (const char* key : {"bool", "double", "string", "empty", "data", "noBytes"}) {
    EXPECT_TRUE(d.hasObject(key)) << key;
  }
}

// JSON has no literal for these three numbers, so a store that keeps JSON text needs a form of its
// own for them.
TYPED_TEST(PreferencesDomainTest, NonFiniteNumbersReadBack) {
  PreferencesDomain& d = *this->domain;
  d.setDouble("nan", std::numeric_limits<double>::quiet_NaN());
  d.setDouble("inf", std::numeric_limits<double>::infinity());
  d.setDouble("minusInf", -std::numeric_limits<double>::infinity());
  // NaN is unequal even to itself, so EXPECT_EQ could not pass here.
  EXPECT_TRUE(std::isnan(d.doubleForKey("nan")));
  EXPECT_EQ(d.doubleForKey("inf"), std::numeric_limits<double>::infinity());
  EXPECT_EQ(d.doubleForKey("minusInf"), -std::numeric_limits<double>::infinity());
}

TYPED_TEST(PreferencesDomainTest, StoredFalseIsNotAMissingKey) {
  PreferencesDomain& d = *this->domain;
  EXPECT_FALSE(d.hasObject("fillGaps"));
  d.setBool("fillGaps", false);
  // boolForKey gives false for a stored false and for a missing key alike; only hasObject tells
  // them apart, and callers with a default of true rely on it.
  EXPECT_TRUE(d.hasObject("fillGaps"));
  EXPECT_FALSE(d.boolForKey("fillGaps"));
  d.setDouble("zero", 0);
  EXPECT_TRUE(d.hasObject("zero"));
  EXPECT_FALSE(d.hasObject("other"));
}

TYPED_TEST(PreferencesDomainTest, AWriteReplacesTheValueWholeWhateverItsType) {
  PreferencesDomain& d = *this->domain;
  d.setData("key", {1, 2, 3});
  d.setString("key", "text");
  // The bytes must not linger beside the new string, or a data read would still find them.
  EXPECT_EQ(d.dataForKey("key"), std::nullopt);
  EXPECT_EQ(d.stringForKey("key"), "text");
  d.setBool("key", true);
  EXPECT_EQ(d.stringForKey("key"), "1");
}

// How each typed read converts each stored value.
struct Conversion {
  // Printed when a check fails, since all rows share the same four expectations.
  const char* name;
  std::function<void(PreferencesDomain&)> store;  // under "key"; nothing for a missing key
  bool asBool;
  double asDouble;
  std::optional<std::string> asString;
  std::optional<Bytes> asData;
};

TYPED_TEST(PreferencesDomainTest, TypedReadsConvertOtherTypes) {
  using S = std::optional<std::string>;
  // The inner lambda keeps only the pointer, which is sound for string literals because they last
  // as long as the program.
  const auto str = [](const char* v) { return [v](PreferencesDomain& d) { d.setString("key", v); }; };
  const auto num = [](double v) { return [v](PreferencesDomain& d) { d.setDouble("key", v); }; };
  const auto boo = [](bool v) { return [v](PreferencesDomain& d) { d.setBool("key", v); }; };
  // The conversions differ per read. "  +42 \n" is trimmed and loses its plus to read as 42, yet
  // its string read keeps the spaces; "YES" is true as a bool but 0 as a number; the data byte '1'
  // converts to nothing.
  const std::vector<Conversion> table{
      {"missing", [](PreferencesDomain&) {}, false, 0, std::nullopt, std::nullopt},
      {"bool true", boo(true), true, 1, S("1"), std::nullopt},
      {"bool false", boo(false), false, 0, S("0"), std::nullopt},
      {"number 2.5", num(2.5), true, 2.5, S("2.5"), std::nullopt},
      {"number 112", num(112), true, 112, S("112"), std::nullopt},
      {"number 0", num(0), false, 0, S("0"), std::nullopt},
      {"number -1", num(-1), true, -1, S("-1"), std::nullopt},
      {"string true", str("true"), true, 0, S("true"), std::nullopt},
      {"string YES", str("YES"), true, 0, S("YES"), std::nullopt},
      {"string yes", str("yes"), true, 0, S("yes"), std::nullopt},
      {"string 1", str("1"), true, 1, S("1"), std::nullopt},
      {"string 0", str("0"), false, 0, S("0"), std::nullopt},
      {"string 130.5", str("130.5"), true, 130.5, S("130.5"), std::nullopt},
      {"string padded", str("  +42 \n"), true, 42, S("  +42 \n"), std::nullopt},
      {"string -3e2", str("-3e2"), true, -300, S("-3e2"), std::nullopt},
      {"string false", str("false"), false, 0, S("false"), std::nullopt},
      {"string NO", str("NO"), false, 0, S("NO"), std::nullopt},
      {"string empty", str(""), false, 0, S(""), std::nullopt},
      {"string 12abc", str("12abc"), false, 0, S("12abc"), std::nullopt},
      {"string nan", str("nan"), false, 0, S("nan"), std::nullopt},
      {"string inf", str("inf"), false, 0, S("inf"), std::nullopt},
      {"string 1e999", str("1e999"), false, 0, S("1e999"), std::nullopt},
      {"string 0x10", str("0x10"), false, 0, S("0x10"), std::nullopt},
      {"string +-1", str("+-1"), false, 0, S("+-1"), std::nullopt},
      {"data", [](PreferencesDomain& d) { d.setData("key", {'1'}); }, false, 0, std::nullopt,
       Bytes{'1'}},
  };
  for (const Conversion& row : table) {
    // A new factory per row keeps a value stored by one row from being seen by the next. It is
    // declared before the domain so that it outlives it.
    TypeParam factory;
    std::unique_ptr<PreferencesDomain> d = factory.make();
    row.store(*d);
    EXPECT_EQ(d->boolForKey("key"), row.asBool) << row.name;
    // Exact equality holds because the numbers in the table, such as 130.5, have exact binary
    // forms.
    EXPECT_EQ(d->doubleForKey("key"), row.asDouble) << row.name;
    EXPECT_EQ(d->stringForKey("key"), row.asString) << row.name;
    EXPECT_EQ(d->dataForKey("key"), row.asData) << row.name;
  }
}

}  // namespace
}  // namespace tessary
