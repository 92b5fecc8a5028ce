// Tests of the field readers: blanks trimmed, and whole numbers read from the whole field.
#include "base/text_fields.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace tessary {
namespace {

TEST(TrimmedTest, TheBlanksAtBothEndsGoAndTheOnesInsideStay) {
  const struct {
    std::string text;
    std::string blanks;
    std::string expected;
  } cases[] = {
      {"", " \t", ""},
      {" \t ", " \t", ""},
      {"a", " \t", "a"},
      {"\t a b \t", " \t", "a b"},
      {"value\r", " \t", "value\r"},  // a carriage return is kept unless it is named
      {" value \r", " \t\r", "value"},
      {"\r\n", " \t\r", "\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trimmed(c.text, c.blanks), c.expected) << "[" << c.text << "]";
  }
  EXPECT_EQ(trimmed("  x "), "x");
}

TEST(WholeNumberOfTest, OnlyAWholeFieldOfDigitsThatFits) {
  EXPECT_EQ(wholeNumberOf<long long>("42"), 42);
  EXPECT_EQ(wholeNumberOf<long long>("-7"), -7);
  EXPECT_EQ(wholeNumberOf<long long>("-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(wholeNumberOf<std::int32_t>("2147483647"), INT32_MAX);
  for (const char* text : {"", " 1", "1 ", "+1", "1.5", "0x10", "12a", "-", "9223372036854775808"}) {
    EXPECT_EQ(wholeNumberOf<long long>(text), std::nullopt) << "[" << text << "]";
  }
  EXPECT_EQ(wholeNumberOf<std::int32_t>("2147483648"), std::nullopt);
  EXPECT_EQ(wholeNumberOf<std::size_t>("-1"), std::nullopt);  // no sign for an unsigned type
}

}  // namespace
}  // namespace tessary
