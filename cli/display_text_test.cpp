// Tests of the display texts: what the decoder makes of ill-formed UTF-8, and what the
// terminal and XML escapings keep.
#include "cli/display_text.h"

#include <gtest/gtest.h>

namespace tessary::cli {
namespace {

TEST(DisplayText, EachByteOfAnIllFormedSequenceBecomesOneReplacement) {
  const struct {
    std::string text;
    std::u32string decoded;
  } cases[] = {
      {"a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80", U"a\u00E9\u4E2D\U0001F600"},
      {"\xE4\xB8x", U"\uFFFD\uFFFDx"},         // cut short before a letter
      {"\xC0\xAF", U"\uFFFD\uFFFD"},           // overlong "/"
      {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},  // a surrogate
      {"\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"\x80z\xFF", U"\uFFFDz\uFFFD"},
      {"\xF0\x9F\x98", U"\uFFFD\uFFFD\uFFFD"},  // cut short at the end
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decodeLossy(c.text), c.decoded) << c.text;
    std::string encoded;
    for (const char32_t code : c.decoded) appendUtf8(encoded, code);
    EXPECT_EQ(decodeLossy(encoded), c.decoded) << c.text;
  }
}

TEST(DisplayText, TerminalAndXmlTextsReplaceWhatWouldActInsteadOfShowing) {
  EXPECT_EQ(terminalText("a\x1b[2J\tb\n\xC2\x9B", false), "a\uFFFD[2J\uFFFDb\uFFFD\uFFFD");
  EXPECT_EQ(terminalText("a\tb\n", true), "a\tb\n");
  EXPECT_EQ(xmlText(U"<a href=\"x\">&'\u0001\t\uFFFE"),
            "&lt;a href=&quot;x&quot;&gt;&amp;&apos;\uFFFD\t\uFFFD");
}

}  // namespace
}  // namespace tessary::cli
