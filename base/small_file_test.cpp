// Tests of the small-file reader: what it reads, and why it reads nothing, without ever
// waiting on a FIFO.
#include "base/small_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "base/testing/temporary_directory.h"

namespace tessary {
namespace {

TEST(ReadSmallRegularFile, ReadsSmallRegularFilesAndSaysWhyNotOthers) {
  testing::TemporaryDirectory temp;
  // This text is exactly the 12 bytes allowed below and the next is 13, so the two files test both
  // sides of the limit.
  temp.write("small", "twelve bytes");
  temp.write("large", "thirteen byte");
  temp.makeDirectory("folder");
  // Nothing opens the FIFO for writing, so a reader that opened it in blocking mode would hang
  // here.
  ASSERT_EQ(::mkfifo((temp.path() / "fifo").c_str(), 0600), 0);
  std::filesystem::create_symlink(temp.path() / "small", temp.path() / "link");
  const struct {
    const char* name;
    const char* text;  // nullptr: nothing read
    int error;
    mode_t type;  // of what was opened; 0: nothing was
  } cases[] = {
      {"small", "twelve bytes", 0, S_IFREG}, {"link", "twelve bytes", 0, S_IFREG},
      {"large", nullptr, EFBIG, S_IFREG},    {"missing", nullptr, ENOENT, 0},
      {"folder", nullptr, EISDIR, S_IFDIR},  {"fifo", nullptr, EINVAL, S_IFIFO},
  };
  for (const auto& c : cases) {
    int error = 0;
    struct stat opened {};
    const std::optional<std::string> text =
        readSmallRegularFile(temp.path() / c.name, 12, error, &opened);
    EXPECT_EQ(opened.st_mode & S_IFMT, c.type) << c.name;
    if (c.type != 0) {
      struct stat named {};
      // stat follows symbolic links as the reader's open does, so "link" is compared by the inode
      // of "small".
      ASSERT_EQ(::stat((temp.path() / c.name).c_str(), &named), 0) << c.name;
      EXPECT_EQ(opened.st_ino, named.st_ino) << c.name;
    }
    if (c.text != nullptr) {
      // error is not checked here because the reader sets it only when it fails.
      EXPECT_EQ(text, c.text) << c.name;
    } else {
      EXPECT_EQ(text, std::nullopt) << c.name;
      EXPECT_EQ(error, c.error) << c.name;
      // The overload without an error argument must refuse the same files.
      EXPECT_EQ(readSmallRegularFile(temp.path() / c.name, 12), std::nullopt) << c.name;
    }
  }
}

}  // namespace
}  // namespace tessary
