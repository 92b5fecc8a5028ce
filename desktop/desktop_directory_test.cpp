// Tests of where the Desktop folder is: the user-dirs parser and its file fallback.
#include "desktop/desktop_directory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <string>

#include "base/testing/temporary_directory.h"

namespace tessary {
namespace {

using testing::TemporaryDirectory;

// Runs each text through the parser alone, without touching the file system.
TEST(DesktopDirectoryFromUserDirsTest, ReadsTheDesktopLine) {
  struct Case {
    // A C string ends at its first NUL, so a row cannot hold one; the next test covers NULs with
    // explicit lengths.
    const char* text;
    std::optional<std::string> expected;  // the directory URL's path
  };
  const Case cases[] = {
      {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", "/home/a/Desktop"},
      {"XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"", "/home/a/Schreibtisch"},  // no final newline
      {"XDG_DESKTOP_DIR=\"/srv/desk/\"\n", "/srv/desk"},
      {"XDG_DESKTOP_DIR=\"$HOME\"\n", "/home/a"},
      {"XDG_DESKTOP_DIR=\"$HOME/\"\n", "/home/a"},
      {"  XDG_DESKTOP_DIR = \"$HOME/D\"  # mine\r\n", "/home/a/D"},
      {"XDG_DESKTOP_DIR=\"$HOME/My \\\"Desk\\\" \\$x \\\\ \\n\"", "/home/a/My \"Desk\" $x \\ \\n"},
      {"XDG_DESKTOP_DIR=\"$HOME/\xE6\xA1\x8C\xE9\x9D\xA2\"", "/home/a/\xE6\xA1\x8C\xE9\x9D\xA2"},
      // the last valid line wins; invalid ones change nothing
      {"XDG_DESKTOP_DIR=\"$HOME/One\"\nXDG_DESKTOP_DIR=\"$HOME/Two\"\n", "/home/a/Two"},
      {"XDG_DESKTOP_DIR=\"$HOME/One\"\nXDG_DESKTOP_DIR=\"Two\"\n", "/home/a/One"},
      {"XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\nXDG_DESKTOP_DIR=\"/d\"\nXDG_MUSIC_DIR=\"/m\"", "/d"},
      // nothing valid
      {"", std::nullopt},
      {"# XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", std::nullopt},
      {"XDG_DESKTOP_DIR=\"Desktop\"\n", std::nullopt},            // relative
      {"XDG_DESKTOP_DIR=\"$HOMEX/Desktop\"\n", std::nullopt},     // another variable
      {"XDG_DESKTOP_DIR=\"\\$HOME/Desktop\"\n", std::nullopt},    // "$HOME" escaped: relative
      {"XDG_DESKTOP_DIR=$HOME/Desktop\n", std::nullopt},          // unquoted
      {"XDG_DESKTOP_DIR=\"$HOME/Desktop\n", std::nullopt},        // unterminated
      {"XDG_DESKTOP_DIR=\"$HOME/Desk\"top\n", std::nullopt},      // text after the quote
      {"XDG_DESKTOP_DIRS=\"/x\"\n", std::nullopt},
      {"XDG_DESKTOP_DIR\"/x\"\n", std::nullopt},
  };
  for (const Case& c : cases) {
    // Home is given with a final slash, so the "$HOME" rows also check that it is stripped:
    // "$HOME/Desktop" must give /home/a/Desktop, without a doubled slash.
    const std::optional<URL> url = desktopDirectoryFromUserDirs(c.text, "/home/a/");
    if (!c.expected) {
      EXPECT_EQ(url, std::nullopt) << c.text;
      continue;
    }
    // Leaves the test at once on failure, since the next lines dereference url.
    ASSERT_TRUE(url.has_value()) << c.text;
    EXPECT_TRUE(url->hasDirectoryPath()) << c.text;
    EXPECT_EQ(url->path(), *c.expected) << c.text;
  }
}

TEST(DesktopDirectoryFromUserDirsTest, AcceptsANulOnlyOutsideTheValue) {
  // The NUL in the first value voids that line, so the second one sets the path. The NUL after the
  // last newline forms a line of its own that matches no key and changes nothing.
  static constexpr char kTwoLines[] = "XDG_DESKTOP_DIR=\"/a\0b\"\nXDG_DESKTOP_DIR=\"/c\"\n\0";
  // The explicit length keeps the written NULs; the subtraction drops only the terminator that the
  // compiler adds.
  const std::string text(kTwoLines, sizeof kTwoLines - 1);
  EXPECT_EQ(desktopDirectoryFromUserDirs(text, "/home/a")->path(), "/c");
  static constexpr char kOneLine[] = "XDG_DESKTOP_DIR=\"/a\0b\"\n";
  const std::string nul(kOneLine, sizeof kOneLine - 1);
  EXPECT_EQ(desktopDirectoryFromUserDirs(nul, "/home/a"), std::nullopt);
}

// Takes one configuration folder through four states: no file, a file without a valid line, a
// valid file, and something that is not a regular file.
TEST(UserDesktopDirectoryURLTest, FallsBackToDesktopInHome) {
  TemporaryDirectory config;
  const std::string home = "/home/a";
  EXPECT_EQ(userDesktopDirectoryURL(config.path(), home), URL::fileURL("/home/a/Desktop/"));

  config.write("user-dirs.dirs", "XDG_DESKTOP_DIR=\"relative\"\n");
  EXPECT_EQ(userDesktopDirectoryURL(config.path(), home), URL::fileURL("/home/a/Desktop/"));

  config.write("user-dirs.dirs", "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"/d\"\n");
  EXPECT_EQ(userDesktopDirectoryURL(config.path(), home), URL::fileURL("/d/"));

  std::filesystem::remove(config.path() / "user-dirs.dirs");
  // mkfifo fails when the name exists, hence the removal above. Nothing ever writes to this FIFO,
  // so a plain blocking open for reading would hang the test here instead of falling back.
  ASSERT_EQ(::mkfifo((config.path() / "user-dirs.dirs").c_str(), 0600), 0);
  EXPECT_EQ(userDesktopDirectoryURL(config.path(), home), URL::fileURL("/home/a/Desktop/"));
}

}  // namespace
}  // namespace tessary
