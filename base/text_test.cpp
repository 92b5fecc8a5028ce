// Tests of the UTF-8 checks and the hexadecimal text.
#include <gtest/gtest.h>

#include <string>

#include "base/hex.h"
#include "base/utf8.h"

namespace tessary {
namespace {

TEST(IsValidUtf8, AcceptsWellFormedTextAndRefusesEachIllFormedKind) {
  const struct {
    std::string text;
    bool valid;
  } cases[] = {
      {"", true},
      {"plain ascii", true},
      {"caf\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80", true},  // é, 中, an emoji
      {"\xF4\x8F\xBF\xBF", true},                          // U+10FFFF
      {std::string("nul\0inside", 10), true},
      {"\x80", false},                   // a stray continuation byte
      {"\xC3", false},                   // cut short at the end
      {"\xE4\xB8 x", false},             // cut short inside
      {"\xC0\xAF", false},               // overlong "/"
      {"\xE0\x80\xAF", false},           // overlong, three bytes
      {"\xED\xA0\x80", false},           // a surrogate
      {"\xF4\x90\x80\x80", false},       // beyond U+10FFFF
      {"\xFF", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isValidUtf8(c.text), c.valid) << c.text;
}

TEST(WithInvalidUtf8Replaced, KeepsWellFormedTextAndReplacesEachIllFormedSequence) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"\xE4\xB8\xAD\xF0\x9F\x98\x80", "\xE4\xB8\xAD\xF0\x9F\x98\x80"},
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // overlong: each byte on its own
      {"cut \xE4\xB8", "cut \xEF\xBF\xBD"},
      {"", ""},
  };
  for (const auto& [text, expected] : cases) {
    const std::string replaced = withInvalidUtf8Replaced(text);
    EXPECT_EQ(replaced, expected) << text;
    EXPECT_TRUE(isValidUtf8(replaced));
  }
}

TEST(Utf8Prefix, CutsAtTheLastCharacterBoundaryWithinTheLimit) {
  const std::string text = "a\xC3\xA9\xF0\x9F\x98\x80z";  // a é 😀 z: bytes 1, 2, 4, 1
  const struct {
    std::size_t limit;
    std::string prefix;
  } cases[] = {
      {0, ""}, {1, "a"}, {2, "a"}, {3, "a\xC3\xA9"}, {4, "a\xC3\xA9"}, {6, "a\xC3\xA9"},
      {7, "a\xC3\xA9\xF0\x9F\x98\x80"}, {8, text}, {100, text},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8Prefix(text, c.limit), c.prefix) << c.limit;
  // Bytes that are not UTF-8 are characters of their own: the cut is at the limit.
  EXPECT_EQ(utf8Prefix("\x80\x80\x80\x80\x80", 3), "\x80\x80\x80");
  EXPECT_EQ(utf8Prefix("ab\xFF\xFF", 3), "ab\xFF");
}

TEST(Hex, SpellsEveryByteAndReadsBothCases) {
  std::string everyByte;
  for (int b = 0; b < 256; ++b) everyByte.push_back(static_cast<char>(b));
  const std::string lower = toHex(everyByte, HexDigits::lower);
  const std::string upper = toHex(everyByte, HexDigits::upper);
  EXPECT_EQ(lower.substr(0, 8), "00010203");
  EXPECT_EQ(lower.substr(2 * 0xA9, 2), "a9");
  EXPECT_EQ(upper.substr(2 * 0xA9, 2), "A9");
  EXPECT_EQ(lower.substr(lower.size() - 4), "feff");
  EXPECT_EQ(fromHex(lower), everyByte);
  EXPECT_EQ(fromHex(upper), everyByte);

  std::string out = "%";
  appendHex(out, "/", HexDigits::upper);
  EXPECT_EQ(out, "%2F");
}

TEST(Hex, RefusesWhatIsNotHexadecimal) {
  for (const char* text : {"a", "abc", "0g", "+1", " 1", "\xEF\xBC\x91\xEF\xBC\x91"}) {
    EXPECT_EQ(fromHex(text), std::nullopt) << text;
  }
  EXPECT_EQ(fromHex(""), "");
  // Only ASCII digits count, whatever other scripts or widths ICU knows as digits.
  for (const int c : {'0', '9', 'a', 'f', 'A', 'F'}) EXPECT_GE(hexDigitValue(char(c)), 0);
  for (const int c : {int('g'), int('G'), int('/'), int(':'), int('@'), int('`'), 0, 0xB2, 0xFF}) {
    EXPECT_EQ(hexDigitValue(static_cast<char>(c)), -1) << c;
  }
}

}  // namespace
}  // namespace tessary
