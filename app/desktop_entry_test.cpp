// Tests of the Desktop Entry helpers: Exec quoting (checked against hand-written lines and by
// reading each back) and the reading of the [Desktop Entry] group.
#include "app/desktop_entry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tessary {
namespace {

using ::testing::ElementsAre;
using ::testing::Optional;
using ::testing::Pair;

// Each row is checked both ways, against the written text and by reading it back. The literals are
// escaped for C++ too: one backslash in the path becomes two by quoting and four by string
// escaping, which the source spells as eight.
TEST(DesktopEntryTest, ExecArgumentQuotesAndEscapesAsTheFileNeedsIt) {
  struct Case {
    std::string argument;
    std::string written;  // as it stands after "Exec=" in the file
  };
  const Case cases[] = {
      {"/usr/bin/tessary", "/usr/bin/tessary"},
      {"/home/李/bin/tessary", "/home/李/bin/tessary"},
      {"/opt/My Apps/tessary", "\"/opt/My Apps/tessary\""},
      {"/opt/it's/tessary", "\"/opt/it's/tessary\""},
      // Inside quotes '"' '`' '$' '\' take a backslash; then every '\' of the value is doubled.
      {"/opt/a \"b\"/t", "\"/opt/a \\\\\"b\\\\\"/t\""},
      {"/opt/$HOME/`x`", "\"/opt/\\\\$HOME/\\\\`x\\\\`\""},
      {"/opt/back\\slash", "\"/opt/back\\\\\\\\slash\""},
      {"/opt/100%/t", "/opt/100%%/t"},
      {"/opt/100% sure/t", "\"/opt/100%% sure/t\""},
      {"/opt/a=b/t", "\"/opt/a=b/t\""},
      {"/opt/tab\there", "\"/opt/tab\\there\""},
      {"/opt/new\nline", "\"/opt/new\\nline\""},
      {"", "\"\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    const std::optional<std::string> written = desktopEntryExecArgument(c.argument);
    ASSERT_THAT(written, Optional(c.written));
    EXPECT_THAT(splitDesktopEntryExec(unescapeDesktopEntryString(*written)),
                Optional(ElementsAre(c.argument)));
  }
}

TEST(DesktopEntryTest, ExecArgumentRefusesWhatAnEntryCannotHold) {
  // In order: a byte that never occurs in UTF-8, an overlong encoding of the slash, two control
  // characters that are valid UTF-8 but have no escape, and an encoded surrogate (U+D800).
  for (const std::string& argument : {std::string("/opt/\xff/t"), std::string("/opt/\xc0\xaf"),
                                     std::string("/opt/\x01"), std::string("/opt/\x7f"),
                                     std::string("/opt/\xed\xa0\x80")}) {
    EXPECT_EQ(desktopEntryExecArgument(argument), std::nullopt);
  }
}

TEST(DesktopEntryTest, SplitsQuotedAndPlainArguments) {
  // Two spaces in a row add no argument, while a pair of quotes adds an empty one.
  EXPECT_THAT(splitDesktopEntryExec("/bin/t  \"a b\" c%%d \"\""),
              Optional(ElementsAre("/bin/t", "a b", "c%d", "")));
  EXPECT_EQ(splitDesktopEntryExec("\"/bin/t"), std::nullopt);
  // Inside quotes a backslash may stand only before a double quote, backtick, dollar sign or
  // backslash, so \t fails.
  EXPECT_EQ(splitDesktopEntryExec("\"/bin/\\t\""), std::nullopt);
}

TEST(DesktopEntryTest, ReadsTheDesktopEntryGroup) {
  // The header line ends in \r\n, blanks surround some keys and values, Hidden comes twice and
  // another group has its own Exec.
  const auto entries = parseDesktopEntryGroup(
      "# written by hand\n"
      "\n"
      "[Desktop Entry]\r\n"
      "Type = Application\n"
      "  Name=Tessary  \n"
      "Name[zh_CN]=整理\n"
      "Exec=\"/opt/My Apps/t\"\n"
      "Hidden=false\n"
      "Hidden=true\n"
      "[Desktop Action Other]\n"
      "Exec=/bin/false\n");
  // A std::map iterates in key order, so the pairs are listed sorted, not as in the text.
  EXPECT_THAT(entries, Optional(ElementsAre(Pair("Exec", "\"/opt/My Apps/t\""), Pair("Hidden", "true"),
                                            Pair("Name", "Tessary"), Pair("Name[zh_CN]", "整理"),
                                            Pair("Type", "Application"))));
}

TEST(DesktopEntryTest, RejectsTextThatIsNotADesktopEntry) {
  // The first three hold no such group; each later text fails on one of its lines. The last
  // literal is split after \x7f because E is a hexadecimal digit and would join the escape.
  for (const char* text : {
           "",
           "# only a comment\n",
           "[Other Group]\nType=Application\n",
           "Type=Application\n[Desktop Entry]\n",
           "[Desktop Entry]\nthis line is neither\n",
           "[Desktop Entry]\n=no key\n",
           "[Desktop Entry]\nBad Key=1\n",
           "[Desktop Entry\nType=Application\n",
           "[Desktop Entry]\n[Desktop Entry]\n",
           "\x7f" "ELF\x02\x01\x01",
       }) {
    SCOPED_TRACE(text);
    EXPECT_EQ(parseDesktopEntryGroup(text), std::nullopt);
  }
}

}  // namespace
}  // namespace tessary
