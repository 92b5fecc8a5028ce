// Tests of the atomic file replacement: the new contents and mode in place, the old file
// kept on failure, killed writers' temporary files removed and live writers' kept.
#include "base/atomic_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <random>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include "base/file_descriptor.h"
#include "base/small_file.h"
#include "base/testing/temporary_directory.h"

namespace tessary {
namespace {
namespace fs = std::filesystem;

// Lists folders and links as well as files, so comparing the whole set also shows that no
// temporary file was left.
std::set<std::string> namesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// The mask drops the file type and keeps the permission, set-id and sticky bits. If stat fails,
// the expectation reports it and the zeroed status gives 0.
mode_t modeOf(const fs::path& file) {
  struct stat status {};
  EXPECT_EQ(::stat(file.c_str(), &status), 0);
  return status.st_mode & 07777;
}

// Gives the errno carried by the exception, or 0 when the replacement succeeded, which no row
// expecting a failure can mistake for its error.
int errorOf(const fs::path& file, std::string_view text) {
  try {
    replaceFileAtomically(file, text, 0600);
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code().category(), std::generic_category());
    return error.code().value();
  }
  return 0;
}

TEST(ReplaceFileAtomically, WritesTheTextWithTheModeWhateverTheUmask) {
  testing::TemporaryDirectory temp;
  const fs::path file = temp.path() / "settings.json";
  // Under this umask a file created with 0644 would end up as 0600, so finding 0644 shows that the
  // mode was set explicitly. The umask belongs to the whole process and is put back before the
  // checks.
  const mode_t previous = ::umask(0077);
  replaceFileAtomically(file, "first", 0644);
  ::umask(previous);
  EXPECT_EQ(readSmallRegularFile(file, 100), "first");
  EXPECT_EQ(modeOf(file), 0644u);

  // The replacement is a new file under the old name, so neither the old text nor its mode 0666
  // may carry over.
  temp.write("settings.json", "old");
  ::chmod(file.c_str(), 0666);
  replaceFileAtomically(file, std::string(100000, 'x'), 0600);
  EXPECT_EQ(readSmallRegularFile(file, 200000), std::string(100000, 'x'));
  EXPECT_EQ(modeOf(file), 0600u);
  // With empty text writeAll writes nothing, yet the file must still be replaced, by one of length
  // zero.
  replaceFileAtomically(file, "", 0600);
  EXPECT_EQ(readSmallRegularFile(file, 100), "");
  EXPECT_EQ(namesIn(temp.path()), std::set<std::string>{"settings.json"});
}

TEST(ReplaceFileAtomically, FailsWithTheSystemsReasonAndLeavesNothingBehind) {
  testing::TemporaryDirectory temp;
  temp.makeDirectory("folder/inside");
  temp.write("plain", "kept");
  // The first two rows fail when the temporary file is created. The third gets as far as the
  // rename, with a finished temporary file beside the folder, so it is the one that needs the
  // destructor of TemporaryFile to clean up.
  const struct {
    fs::path file;
    int error;
  } cases[] = {
      {temp.path() / "missing" / "file", ENOENT},
      {temp.path() / "plain" / "file", ENOTDIR},
      {temp.path() / "folder", EISDIR},  // a non-empty folder in the file's place
  };
  for (const auto& c : cases) EXPECT_EQ(errorOf(c.file, "new"), c.error) << c.file;
  EXPECT_EQ(readSmallRegularFile(temp.path() / "plain", 100), "kept");
  EXPECT_EQ(namesIn(temp.path()), (std::set<std::string>{"folder", "plain"}));
  EXPECT_EQ(namesIn(temp.path() / "folder"), std::set<std::string>{"inside"});

  if (::geteuid() != 0) {  // root writes anywhere
    // Mode 0500 still allows listing and entering the folder but not adding a name, so creating
    // the temporary file fails. The mode goes back to 0700 because removing the folder's contents
    // needs write permission.
    const fs::path locked = temp.makeDirectory("locked");
    temp.write("locked/file", "old");
    ::chmod(locked.c_str(), 0500);
    EXPECT_EQ(errorOf(locked / "file", "new"), EACCES);
    ::chmod(locked.c_str(), 0700);
    EXPECT_EQ(readSmallRegularFile(locked / "file", 100), "old");
  }
}

TEST(ReplaceFileAtomically, RemovesAbandonedTemporaryFilesAndKeepsLiveOnes) {
  testing::TemporaryDirectory temp;
  const fs::path file = temp.path() / "record";
  temp.write("record.tmp-a1b2c3", "a killed writer's");
  temp.write("record.tmp-d4e5f6", "a live writer's");
  temp.write("record.tmp-toolong", "not of this form");
  temp.write("other.tmp-a1b2c3", "another file's");
  temp.write("record.tmp-g7h8i9", "");
  // "folder" and "symlnk" have six letters on purpose: the name test passes and the file type
  // decides. The folder is no regular file, and O_NOFOLLOW makes opening the link fail, so its
  // target survives too.
  fs::create_directory(temp.path() / "record.tmp-folder");
  fs::create_symlink(temp.path() / "other.tmp-a1b2c3", temp.path() / "record.tmp-symlnk");
  // A flock belongs to the open file, not to the process, so this lock blocks the attempt made
  // through another descriptor in the same test. live has to stay open until the replacement is
  // done.
  const FileDescriptor live(::open((temp.path() / "record.tmp-d4e5f6").c_str(), O_RDONLY));
  ASSERT_EQ(::flock(live.get(), LOCK_EX), 0);

  replaceFileAtomically(file, "new", 0600);
  EXPECT_EQ(namesIn(temp.path()),
            (std::set<std::string>{"record", "record.tmp-d4e5f6", "record.tmp-toolong",
                                   "other.tmp-a1b2c3", "record.tmp-folder",
                                   "record.tmp-symlnk"}));
}

TEST(ReplaceFileAtomically, WritersKilledAtAnyMomentLeaveAWholeFileAndNoLitter) {
  testing::TemporaryDirectory temp;
  const fs::path file = temp.path() / "record";
  // Different letters and lengths, so that a mixed or cut-off file equals neither version.
  const std::string versions[] = {std::string(300000, 'a'), std::string(200000, 'b')};
  replaceFileAtomically(file, versions[0], 0600);
  std::mt19937 random(7);
  // The counter hides the function of the same name, hence the :: in the call below.
  for (int kill = 0; kill < 30; ++kill) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child never leaves this loop by itself; SIGKILL ends it, so it does not run on into
      // the rest of the test.
      for (int i = 0;; ++i) replaceFileAtomically(file, versions[i % 2], 0600);
    }
    // Waits 0 to 2999 microseconds, so the kill lands at varying steps of a replacement.
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    const std::optional<std::string> text = readSmallRegularFile(file, 1 << 20);
    ASSERT_TRUE(text == versions[0] || text == versions[1]);
  }
  // A killed writer may leave its temporary file, but its lock ended with it, so this last call
  // can remove what remains.
  replaceFileAtomically(file, "last", 0600);
  EXPECT_EQ(namesIn(temp.path()), std::set<std::string>{"record"});
}

// Makes 200 replacements from 4 threads, each of which also looks for abandoned files. That
// exercises the moment when a new temporary file has its name but not yet its lock.
TEST(ReplaceFileAtomically, WritersAtOnceNeverSeeTheirTemporaryFileRemoved) {
  testing::TemporaryDirectory temp;
  const fs::path file = temp.path() / "record";
  std::vector<std::thread> writers;
  std::atomic<int> failures = 0;
  for (int w = 0; w < 4; ++w) {
    writers.emplace_back([&, w] {
      for (int i = 0; i < 50; ++i) {
        // An exception that left the thread's function would end the whole program, so failures
        // are counted instead, atomically because the threads share the counter.
        try {
          replaceFileAtomically(file, std::string(1000, static_cast<char>('a' + w)), 0600);
        } catch (const std::system_error&) {
          ++failures;
        }
      }
    });
  }
  for (std::thread& writer : writers) writer.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(namesIn(temp.path()), std::set<std::string>{"record"});
}

}  // namespace
}  // namespace tessary
