/*
 * Checks reading and changing of KConfig text on a sample of nested groups and on small texts made
 * for single rules. Reads cover exact group paths, escapes, key options and repeated keys. Changes
 * are compared with the full expected text where one line is replaced, and by the neighbouring
 * lines where a key or group is added. The last test sends awkward values through set and value,
 * so writer and reader have to agree.
 */
#include "host/kconfig_text.h"

#include <gtest/gtest.h>

namespace tessary::host {
namespace {

// Parts of a file as plasmashell 5.27 wrote it.
constexpr const char* kActions =
    "[ActionPlugins][0]\n"
    "RightButton;NoModifier=org.kde.contextmenu\n"
    "\n"
    "[Containments][1]\n"
    "activityId=a48bab1d-0325-4475-9977-924896cb54c8\n"
    "lastScreen=0\n"
    "plugin=org.kde.plasma.folder\n"
    "\n"
    "[Containments][1][General]\n"
    "positions={\"1440x900\":[\"1\"\\\\,\"13\"\\\\,\"desktop:/a b\"\\\\,\"0\"\\\\,\"12\"]}\n"
    "sortMode=-1\n"
    "\n"
    "[Containments][2]\n"
    "location=4\n"
    "plugin=org.kde.panel\n"
    "\n"
    "[Containments][2][Applets][14]\n"
    "plugin=org.kde.plasma.digitalclock\n";

TEST(KConfigTextTest, ReadsValuesOfNestedGroups) {
  const KConfigText config(kActions);
  EXPECT_EQ(config.value({"Containments", "1"}, "plugin"), "org.kde.plasma.folder");
  // The sample sits in C++ literals: four backslashes in the source are two in the file and one in
  // the value that is read.
  EXPECT_EQ(config.value({"Containments", "1", "General"}, "sortMode"), "-1");
  // File escapes undone; the list's own "\," left to the list's reader.
  EXPECT_EQ(config.value({"Containments", "1", "General"}, "positions"),
            R"({"1440x900":["1"\,"13"\,"desktop:/a b"\,"0"\,"12"]})");
  EXPECT_EQ(config.value({"ActionPlugins", "0"}, "RightButton;NoModifier"),
            "org.kde.contextmenu");
  // sortMode stands in the child group General, and a lookup in the parent doesn't descend into
  // it.
  EXPECT_FALSE(config.value({"Containments", "1"}, "sortMode"));
  EXPECT_FALSE(config.value({"Containments", "3"}, "plugin"));
  // "1" comes from two headers, "[Containments][1]" and "[Containments][1][General]", but is
  // listed once.
  EXPECT_EQ(config.subgroups({"Containments"}), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(config.subgroups({"Containments", "2", "Applets"}), (std::vector<std::string>{"14"}));
}

TEST(KConfigTextTest, ReadsEscapesOptionsAndTheLastLineOfAKey) {
  const KConfigText config(
      "top=level\n"
      "[G]\n"
      "# a comment=no\n"
      "  spaced  =  \\sa\\tb\\nc\\x41\\\\ \n"
      "locked[$i]=yes\n"
      "twice=first\n"
      "twice=second\n"
      "broken\n"
      "[G][$i]\n"
      "after=header\n");
  EXPECT_EQ(config.value({}, "top"), "level");
  // The raw blanks around the value are trimmed before the escapes are undone, so the space
  // written as \s survives. \x41 is "A", and the doubled backslash at the end gives one.
  EXPECT_EQ(config.value({"G"}, "spaced"), " a\tb\ncA\\");
  EXPECT_EQ(config.value({"G"}, "locked"), "yes");
  EXPECT_EQ(config.value({"G"}, "twice"), "second");
  // The header "[G][$i]" leads back to group G, not to a subgroup.
  EXPECT_EQ(config.value({"G"}, "after"), "header");
  EXPECT_FALSE(config.value({"G"}, "# a comment"));
  EXPECT_FALSE(config.value({"G"}, "broken"));
}

TEST(KConfigTextTest, ChangesOnlyTheLineOfTheKey) {
  KConfigText config(kActions);
  const std::string positions = R"({"1440x900":["1"\,"13"\,"desktop:/b"\,"0"\,"11"]})";
  config.set({"Containments", "1", "General"}, "positions", positions);
  std::string expected = kActions;
  const auto begin = expected.find("positions=");
  expected.replace(begin, expected.find('\n', begin) - begin,
                   R"(positions={"1440x900":["1"\\,"13"\\,"desktop:/b"\\,"0"\\,"11"]})");
  // Comparing the whole text shows that no other line moved or changed.
  EXPECT_EQ(config.text(), expected);
  EXPECT_EQ(config.value({"Containments", "1", "General"}, "positions"), positions);

  // A new key goes to the end of its group, a new group to the end of the text.
  config.set({"Containments", "1"}, "wallpaperplugin", " two words ");
  config.set({"Containments", "9", "General"}, "sortMode", "-1");
  EXPECT_EQ(config.value({"Containments", "1"}, "wallpaperplugin"), " two words ");
  // The new line follows plugin, the group's last line that isn't blank, and stays ahead of the
  // separating blank line.
  EXPECT_NE(config.text().find("plugin=org.kde.plasma.folder\nwallpaperplugin=\\stwo words\\s\n"),
            std::string::npos);
  EXPECT_EQ(config.value({"Containments", "9", "General"}, "sortMode"), "-1");
  EXPECT_EQ(config.value({"Containments", "2"}, "location"), "4");
  const std::string end = "digitalclock\n\n[Containments][9][General]\nsortMode=-1\n";
  EXPECT_EQ(config.text().substr(config.text().size() - end.size()), end);
}

// An empty value has to read back as an empty string, not as a missing key. "[x]=y" holds
// characters that have a meaning in keys and headers, and the two UTF-8 bytes are written
// unescaped.
TEST(KConfigTextTest, WrittenValuesReadBack) {
  for (const char* value : {"", " ", "a\\b", "line\nbreak\ttab\rret", "\x01\x7f", "[x]=y",
                            "\xc3\xbc", "a\\,b"}) {
    // A fresh text for each value means that set inserts a line here and never replaces one.
    KConfigText config("[G]\n");
    config.set({"G"}, "k", value);
    EXPECT_EQ(config.value({"G"}, "k"), value) << config.text();
  }
}

}  // namespace
}  // namespace tessary::host
