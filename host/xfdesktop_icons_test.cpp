/*
 * Checks xfdesktop's icon positions file at two levels. The first tests work on text in memory:
 * what parses, which group an icon is looked up in, what a change leaves alone and how the file is
 * named. The fixture tests then read and write real files in a temporary directory through the
 * metadata interface. They cover the fallback to another file, the refusal of files that cannot be
 * handled, and values that cannot be stored. Files that must survive a failure are compared with
 * their earlier text.
 */
#include "host/xfdesktop_icons.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "base/testing/temporary_directory.h"
#include "desktop/finder_desktop_error.h"

namespace tessary::host {
namespace {

namespace fs = std::filesystem;

// Ends right after its one key, with no blank line, so cases that want one add it themselves.
constexpr const char* kVersion = "[xfdesktop-version-4.10.3+-rcfile_format]\n4.10.3+=true\n";

// Empty text counts as readable, which is what lets a missing file be treated as one without
// positions.
TEST(XfdesktopIconsTest, ReadsOnlyWhatXfdesktopWrites) {
  struct Case {
    std::string text;
    bool readable;
  };
  const Case cases[] = {
      {"", true},
      {std::string(kVersion) + "\n[/home/u/Desktop/a.txt]\nrow=2\ncol=0\n", true},
      {"[Trash]\nrow=0\ncol=0\n\n[a b.txt]\nrow=1\ncol=0\n", true},  // an older file: names
      {"[/home/u/Desktop/a]b[c]\nrow=1\ncol=1\n", true},  // as xfdesktop writes such names
      {"[]\nrow=1\n", false},                            // an empty name
      {"row=1\n", false},                                // a key outside any group
      {"[/home/u/Desktop/a.txt]\nrow\n", false},         // a line that is no key
      {"[/home/u/Desktop/a.txt]\nrow=1\x02\n", false},   // a control character
      {"[a]\nrow=1\n[a]\ncol=2\n", false},               // a group twice
  };
  for (const auto& c : cases) {
    EXPECT_EQ(XfdesktopIcons::parse(c.text).has_value(), c.readable) << c.text;
  }
}

// The two a.txt groups hold different cells on purpose, so the result shows which one was used.
// Cells are written column first, so row=2 and col=3 is {3, 2}.
TEST(XfdesktopIconsTest, AnIconIsLookedUpAsXfdesktopDoes) {
  // With the version group, the group of the full path counts, and the name's group where the
  // path has none; without it, only the name's group.
  const auto current = XfdesktopIcons::parse(std::string(kVersion) +
                                             "[/d/a.txt]\nrow=2\ncol=3\n"
                                             "[a.txt]\nrow=7\ncol=7\n"
                                             "[b.txt]\nrow=4\ncol=5\n"
                                             "[/d/half]\nrow=1\n"
                                             "[/d/negative]\nrow=-1\ncol=0\n"
                                             "[/d/words]\nrow=one\ncol=0\n");
  ASSERT_TRUE(current);
  EXPECT_EQ(current->cell("/d/a.txt"), (Cell{3, 2}));
  EXPECT_EQ(current->cell("/d/b.txt"), (Cell{5, 4}));
  // These three have a group that lacks a key, is negative or holds a word. Each reads as no
  // position, while the rest of the file stays usable.
  EXPECT_FALSE(current->cell("/d/half"));
  EXPECT_FALSE(current->cell("/d/negative"));
  EXPECT_FALSE(current->cell("/d/words"));
  EXPECT_FALSE(current->cell("/d/missing"));
  const auto older = XfdesktopIcons::parse("[/d/a.txt]\nrow=2\ncol=3\n[a.txt]\nrow=7\ncol=6\n");
  ASSERT_TRUE(older);
  EXPECT_EQ(older->cell("/d/a.txt"), (Cell{6, 7}));
}

TEST(XfdesktopIconsTest, SettingACellKeepsEverythingElse) {
  // An older file gains the version group, so that the path's group counts.
  auto icons = XfdesktopIcons::parse("# kept\n[Home]\nrow=0\ncol=0\n\n[/d/a.txt]\ncol=1\nrow=2\n");
  ASSERT_TRUE(icons);
  icons->setCell("/d/a.txt", {12, 0});
  icons->setCell("/d/new one", {12, 1});
  // The comment stays ahead of the added version group. In the existing group the values change in
  // place, so col still precedes row, while the new group is appended with row first.
  EXPECT_EQ(icons->text(),
            "# kept\n\n" + std::string(kVersion) +
                "\n[Home]\nrow=0\ncol=0\n\n[/d/a.txt]\ncol=12\nrow=0\n\n"
                "[/d/new one]\nrow=1\ncol=12\n");
  const auto again = XfdesktopIcons::parse(icons->text());
  ASSERT_TRUE(again);
  EXPECT_EQ(again->cell("/d/new one"), (Cell{12, 1}));
  EXPECT_EQ(again->cell("/d/a.txt"), (Cell{12, 0}));
}

// 1440x900 less 16 each way is 1424x884, and a work area 826 high gives 810. Its top at 30 has no
// influence. Without a work area the monitor's size is used in full.
TEST(XfdesktopIconsTest, TheFileIsNamedByTheWorkAreaInsideItsMargins) {
  const Rect screen{{0, 0}, {1440, 900}};
  EXPECT_EQ(xfdesktopIconsFileName({{screen}, 0, screen, {}}), "icons.screen0-1424x884.rc");
  EXPECT_EQ(xfdesktopIconsFileName({{screen}, 0, Rect{{0, 30}, {1440, 826}}, {}}),
            "icons.screen0-1424x810.rc");
  EXPECT_EQ(xfdesktopIconsFileName({{screen}, 0, std::nullopt, {}}), "icons.screen0-1440x900.rc");
  EXPECT_EQ(xfdesktopIconsFileName({}), std::nullopt);
}

class XfdesktopIconsFileTest : public ::testing::Test {
 protected:
  fs::path folder() const { return dir.path() / "xfce4/desktop"; }
  std::string textOf(const fs::path& file) const {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  tessary::testing::TemporaryDirectory dir;
  std::optional<std::string> name = "icons.screen0-1424x884.rc";
  // The function reads name through the fixture at each call, so a test can change or clear the
  // name later. The directory has to be declared above, because folder() uses it here.
  XfdesktopIconsFile file{folder(), [this] { return name; }};
};

// The fallback file holds two icons and only one is moved. The new file has to contain both, or
// the other icon would lose its place.
TEST_F(XfdesktopIconsFileTest, ANewSizeStartsFromTheFileXfdesktopFallsBackOn) {
  dir.write("xfce4/desktop/icons.screen.latest.rc",
            std::string(kVersion) + "[/d/a.txt]\nrow=1\ncol=1\n[/d/b.txt]\nrow=2\ncol=1\n");
  EXPECT_EQ(file.read("/d/a.txt", {"cell"}), (std::map<std::string, std::string>{{"cell", "1,1"}}));
  file.write("/d/a.txt", {{"cell", "12,0"}});
  const std::string written = textOf(folder() / "icons.screen0-1424x884.rc");
  // Groups come out parted by blank lines that the input did not have.
  EXPECT_EQ(written, std::string(kVersion) +
                         "\n[/d/a.txt]\nrow=0\ncol=12\n\n[/d/b.txt]\nrow=2\ncol=1\n");
  // From now on the file of this size counts.
  EXPECT_EQ(file.read("/d/a.txt", {"cell"}).at("cell"), "12,0");
  // Stored as row=2 and col=1, so column first it reads "1,2".
  EXPECT_EQ(file.read("/d/b.txt", {"cell"}).at("cell"), "1,2");
}

// Reading, the check before writing and writing itself all load the file first, so each fails and
// the text on disk is untouched.
TEST_F(XfdesktopIconsFileTest, AFileItCannotReadIsLeftAsItIs) {
  const std::string garbage = "[/d/a.txt]\nnot a key\n";
  dir.write("xfce4/desktop/icons.screen0-1424x884.rc", garbage);
  EXPECT_THROW(file.read("/d/a.txt", {"cell"}), FinderDesktopError);
  EXPECT_THROW(file.requireWritable("/d"), FinderDesktopError);
  EXPECT_THROW(file.write("/d/a.txt", {{"cell", "1,1"}}), FinderDesktopError);
  EXPECT_EQ(textOf(folder() / "icons.screen0-1424x884.rc"), garbage);
}

TEST_F(XfdesktopIconsFileTest, AFolderWhereANewerXfceKeepsItsPositionsIsRefused) {
  const std::string positions = std::string(kVersion) + "[/d/a.txt]\nrow=1\ncol=1\n";
  dir.write("xfce4/desktop/icons.screen0-1424x884.rc", positions);
  dir.write("xfce4/desktop/icons.screen0.yaml", "a: 1\n");
  const fs::path rc = folder() / "icons.screen0-1424x884.rc";
  const fs::path yaml = folder() / "icons.screen0.yaml";
  // Sets access and modification time to whole seconds, so which file is newer does not depend on
  // how fast the test runs. A failed assertion inside leaves only this function, not the test.
  const auto setAge = [](const fs::path& path, long seconds) {
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  };
  // The YAML file is 1000 seconds newer than the positions file, so it counts as the one in use.
  setAge(rc, 1000);
  setAge(yaml, 2000);
  // The error is caught rather than only expected, because its text has to name the Xfce version.
  try {
    file.write("/d/a.txt", {{"cell", "2,2"}});
    FAIL() << "written beside a newer Xfce's file";
  } catch (const FinderDesktopError& error) {
    EXPECT_NE(error.text.find("4.20"), std::string::npos) << error.text;
  }
  EXPECT_THROW(file.read("/d/a.txt", {"cell"}), FinderDesktopError);
  EXPECT_EQ(textOf(rc), positions);
  // A file of its own written after the other Xfce ran is read again.
  setAge(rc, 3000);
  EXPECT_EQ(file.read("/d/a.txt", {"cell"}).at("cell"), "1,1");
}

TEST_F(XfdesktopIconsFileTest, WhatCannotBeStoredIsNotStored) {
  // Left out without an error, unlike the bad values below, which throw.
  file.write("/d/a\nb", {{"cell", "1,1"}});  // a path that cannot be a group: left out
  EXPECT_FALSE(fs::exists(folder() / "icons.screen0-1424x884.rc"));
  EXPECT_TRUE(file.read("/d/a\nb", {"cell"}).empty());
  // In turn a negative column, a row above 32767, a fraction and text that is no pair of numbers.
  for (const char* bad : {"-1,0", "0,40000", "1.5,2", "x"}) {
    EXPECT_THROW(file.write("/d/a.txt", {{"cell", bad}}), FinderDesktopError) << bad;
  }
  // Both calls below ask for the name again and now get none, so there is no file to write to.
  name = std::nullopt;  // no display
  EXPECT_THROW(file.requireWritable("/d"), FinderDesktopError);
  EXPECT_THROW(file.write("/d/a.txt", {{"cell", "1,1"}}), FinderDesktopError);
}

}  // namespace
}  // namespace tessary::host
