// Tests of LoginItem over an autostart entry in a temporary folder.
#include "app/login_item.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/desktop_entry.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::Optional;

// A file that cannot be opened reads as empty text.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Replaces any earlier content. The stream is a temporary that closes at the end of the statement,
// so the text is in the file before the caller goes on.
void writeFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// The error code of the std::system_error that call throws, or 0 when it returns normally. Other
// exceptions pass through and fail the test.
int errorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const std::system_error& error) {
    return error.code().value();
  }
  return 0;
}

// Gives each test a folder named after the process and the test, so runs side by side do not touch
// each other's entry.
class LoginItemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("tessary-login-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an aborted run with the same process id may have left.
    fs::remove_all(root_);
    fs::create_directories(root_);
    // Neither "config" nor "autostart" exists yet, so enabling has to create both.
    file_ = root_ / "config" / "autostart" / "org.tessary.Tessary.desktop";
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path root_;
  fs::path file_;
  // Holds a space, quotes, a dollar sign and a backslash, which all need care in an Exec line. The
  // program need not exist, as it is never started.
  const fs::path executable_ = "/opt/My \"Tessary\" $HOME/bin\\x/tessary";
};

TEST_F(LoginItemTest, EnableWritesAnEntryWhoseExecRunsTheExecutable) {
  LoginItem item(file_, executable_);
  // With even the folder missing, the answer is false and not an error.
  EXPECT_FALSE(item.isEnabled());
  item.setEnabled(true);
  item.setEnabled(true);  // replaces the entry in place

  EXPECT_TRUE(item.isEnabled());
  const auto entries = parseDesktopEntryGroup(readFile(file_));
  ASSERT_TRUE(entries.has_value());
  EXPECT_EQ(entries->at("Type"), "Application");
  EXPECT_EQ(entries->at("Name"), "Tessary");
  // Undoes the two layers in reading order: first the escapes of a desktop entry string, then the
  // quoting of Exec. One argument equal to the path must remain; a space that lost its quoting
  // would split it.
  EXPECT_THAT(splitDesktopEntryExec(unescapeDesktopEntryString(entries->at("Exec"))),
              Optional(ElementsAre(executable_.string())));

  // Only the entry is left in the folder, readable by the session.
  std::vector<std::string> names;
  // A temporary file left over from the atomic write would show up here as another name.
  for (const auto& entry : fs::directory_iterator(file_.parent_path())) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_THAT(names, ElementsAre("org.tessary.Tessary.desktop"));
  struct stat info;
  ASSERT_EQ(::stat(file_.c_str(), &info), 0);
  // The mask drops the file type bits and leaves the permissions.
  EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST_F(LoginItemTest, DisableRemovesTheEntryAndAMissingEntryIsNoError) {
  LoginItem item(file_, executable_);
  item.setEnabled(true);
  item.setEnabled(false);
  EXPECT_FALSE(fs::exists(file_));
  EXPECT_FALSE(item.isEnabled());
  // Here unlink reports ENOENT, which setEnabled takes as already disabled.
  item.setEnabled(false);
  EXPECT_FALSE(item.isEnabled());
}

TEST_F(LoginItemTest, ReadsTheStateOfEntriesWrittenByOthers) {
  struct Case {
    const char* text;
    bool enabled;
  };
  // Spaces around "=" are ignored and "1" counts as true. Hidden matters only inside [Desktop
  // Entry], so the one under [Other] leaves the entry enabled, while a file without that group is
  // not enabled. A missing Exec or Type does not change the answer.
  const Case cases[] = {
      {"[Desktop Entry]\nType=Application\nExec=/bin/t\n", true},
      {"[Desktop Entry]\nType=Application\nHidden=false\n", true},
      {"[Desktop Entry]\nType=Application\nHidden=true\n", false},
      {"[Desktop Entry]\nType=Application\nHidden = true \n", false},
      {"[Desktop Entry]\nHidden=1\n", false},
      {"[Desktop Entry]\nType=Application\n[Other]\nHidden=true\n", true},
      {"[Other]\nType=Application\n", false},
      {"not a desktop entry\n", false},
      {"", false},
  };
  LoginItem item(file_, executable_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    writeFile(file_, c.text);
    EXPECT_EQ(item.isEnabled(), c.enabled);
  }
  // A folder in the entry's place reads as not enabled.
  fs::remove(file_);
  fs::create_directory(file_);
  EXPECT_FALSE(item.isEnabled());
}

TEST_F(LoginItemTest, OnlyASmallRegularFileIsReadAsTheEntry) {
  LoginItem item(file_, executable_);
  const std::string entry = "[Desktop Entry]\nType=Application\nExec=/bin/t\n";
  // The text begins with a valid entry and the filler is a comment line, so only the size can make
  // the answer false.
  writeFile(file_, entry + "# " + std::string(1 << 20, 'x') + "\n");  // past 1 MiB
  EXPECT_FALSE(item.isEnabled());

  // A FIFO with no writer: reading it must not block.
  fs::remove(file_);
  ASSERT_EQ(::mkfifo(file_.c_str(), 0600), 0);
  EXPECT_FALSE(item.isEnabled());

  // A link to a regular entry is read through.
  fs::remove(file_);
  // The same entry text as in the oversized file, now within the limit, so the answer turns to
  // true.
  writeFile(file_.string() + ".real", entry);
  fs::create_symlink(file_.string() + ".real", file_);
  EXPECT_TRUE(item.isEnabled());
}

TEST_F(LoginItemTest, FailuresThrowTheSystemError) {
  // The autostart folder's parent is a regular file: nothing can be created below it, even
  // as root.
  writeFile(root_ / "config", "a file");
  LoginItem blocked(file_, executable_);
  EXPECT_EQ(errorOf([&] { blocked.setEnabled(true); }), ENOTDIR);
  // unlink reports ENOTDIR here because a parent is a regular file. Only ENOENT is forgiven, so
  // the error reaches the caller.
  EXPECT_EQ(errorOf([&] { blocked.setEnabled(false); }), ENOTDIR);
  EXPECT_FALSE(blocked.isEnabled());

  // A directory where the entry belongs cannot be removed as an entry.
  const fs::path other = root_ / "other" / "org.tessary.Tessary.desktop";
  fs::create_directories(other);
  // On Linux unlink refuses a folder with EISDIR, so disabling never removes a directory.
  EXPECT_EQ(errorOf([&] { LoginItem(other, executable_).setEnabled(false); }), EISDIR);

  // An executable path an entry cannot hold writes nothing.
  const fs::path fresh = root_ / "fresh" / "org.tessary.Tessary.desktop";
  // The entry text is built before anything is written, so the byte that is not UTF-8 stops the
  // call before the file is made.
  EXPECT_EQ(errorOf([&] { LoginItem(fresh, "/opt/\xff/tessary").setEnabled(true); }), EILSEQ);
  EXPECT_FALSE(fs::exists(fresh));
}

TEST(LoginItemPathsTest, DefaultAutostartFileFollowsXdgConfigHome) {
  const fs::path home = "/home/u";
  EXPECT_EQ(defaultAutostartFile(nullptr, home), "/home/u/.config/autostart/org.tessary.Tessary.desktop");
  EXPECT_EQ(defaultAutostartFile("/x/cfg", home), "/x/cfg/autostart/org.tessary.Tessary.desktop");
  // A relative XDG_CONFIG_HOME is ignored, as if it were not set.
  EXPECT_EQ(defaultAutostartFile("relative", home), "/home/u/.config/autostart/org.tessary.Tessary.desktop");
}

TEST(LoginItemPathsTest, RunningExecutableIsThisTestProgram) {
  const fs::path path = runningExecutablePath();
  EXPECT_TRUE(path.is_absolute());
  // Tied to the name of the test binary, so renaming that binary means changing this line.
  EXPECT_EQ(path.filename(), "tessary_app_tests");
  EXPECT_TRUE(fs::equivalent(path, "/proc/self/exe"));
}

}  // namespace
}  // namespace tessary
