// Tests of the file-system side of the inventory: the folder listing, the resource reader
// (without a date-added record) and the two together in loadItems, on real temporary folders.
#include "desktop/url_resource_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "desktop/entry_status.h"
#include "desktop/folder_listing.h"
#include "base/testing/temporary_directory.h"

namespace tessary {
namespace {

using ::testing::UnorderedElementsAre;
using testing::TemporaryDirectory;

URL fileAt(const std::filesystem::path& path, bool isDirectory = false) {
  return URL::fileURL(path.string(), isDirectory);
}

// Returns 0 when action throws nothing, so a comparison with a real errno then fails. Exceptions
// of other types pass through and fail the test themselves.
int errnoOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code().category(), std::generic_category());
    return error.code().value();
  }
  return 0;
}

class DesktopFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    desktop = temp.makeDirectory("Desktop");
    temp.write("Desktop/visible.txt", "x");
    temp.write("Desktop/.dotfile");
    temp.write("Desktop/listed.txt");
    // The list mixes line endings: listed.txt counts as hidden only if the carriage return is
    // dropped from its line. The second name matches no entry and must do no harm.
    temp.write("Desktop/.hidden", "listed.txt\r\nnot-here\n");
    temp.write("Desktop/.DS_Store");
    temp.makeDirectory("Desktop/Folder");
    std::filesystem::create_directory_symlink(desktop / "Folder", desktop / "link-to-folder");
    // The target is never created, so anything that follows this link fails with ENOENT.
    std::filesystem::create_symlink(desktop / "nowhere", desktop / "dangling");
  }

  TemporaryDirectory temp;
  std::filesystem::path desktop;
};

TEST_F(DesktopFolderTest, ListsEveryDirectEntryWithDirectoriesAsDirectoryURLs) {
  std::vector<std::string> listed;
  for (const URL& url : listFolderEntries(fileAt(desktop, true))) {
    listed.push_back(url.absoluteString().substr(("file://" + desktop.string()).size()));
  }
  EXPECT_THAT(listed, UnorderedElementsAre("/visible.txt", "/.dotfile", "/listed.txt",
                                           "/.hidden", "/.DS_Store", "/Folder/",
                                           "/link-to-folder", "/dangling"));
}

TEST_F(DesktopFolderTest, AListingFailureThrowsItsErrno) {
  EXPECT_EQ(errnoOf([&] { listFolderEntries(fileAt(desktop / "missing", true)); }), ENOENT);
  EXPECT_EQ(errnoOf([&] { listFolderEntries(fileAt(desktop / "visible.txt")); }), ENOTDIR);
  EXPECT_EQ(errnoOf([] { listFolderEntries(*URL::parse("https://example.com/")); }), EINVAL);
}

TEST_F(DesktopFolderTest, ReadsHiddenAndDirectoryFlagsOfEachEntryItself) {
  // One reader serves all the cases, so those after the first go through the cached folder.
  URLResourceReader reader;
  struct Case {
    const char* name;
    bool isHidden;
    bool isDirectory;
  };
  const Case cases[] = {
      {"visible.txt", false, false},   {".dotfile", true, false},
      {"listed.txt", true, false},     {"Folder", false, true},
      {"link-to-folder", false, false},  // the link, not its target
      {"dangling", false, false},        // readable although it points nowhere
  };
  for (const Case& c : cases) {
    // fileAt builds a URL without the directory mark even for "Folder", so a true isDirectory can
    // only come from the file system.
    const DesktopResourceValues values = reader.resourceValues(fileAt(desktop / c.name));
    EXPECT_EQ(values.isHidden, c.isHidden) << c.name;
    EXPECT_EQ(values.isDirectory, c.isDirectory) << c.name;
  }
}

TEST_F(DesktopFolderTest, DatesAreTheBirthTimeAndWithoutARecordTheStatusChangeTime) {
  const std::filesystem::path file = desktop / "visible.txt";
  // A birth time cannot be chosen by the test, so the expected dates come from a separate stat of
  // the same file. Nothing touches the file between the two reads, which keeps the status-change
  // times equal.
  const EntryStatus status = statEntry(file.string());
  const DesktopResourceValues values = URLResourceReader().resourceValues(fileAt(file));
  EXPECT_EQ(values.addedToDirectoryDate, status.statusChange);
  EXPECT_EQ(values.creationDate, status.birthTime);  // absent where the file system has none
}

TEST_F(DesktopFolderTest, ModificationDateAndSizeOfFilesAndNoSizeForAFolder) {
  const std::filesystem::path file = desktop / "visible.txt";
  // The first element is the access time and the second the modification time. Its 500'000'000
  // nanoseconds are half a second, which a binary fraction holds exactly, so the comparison with
  // 1'650'000'000.5 needs no tolerance.
  const timespec times[2] = {{1'600'000'000, 0}, {1'650'000'000, 500'000'000}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  URLResourceReader reader;
  const DesktopResourceValues values = reader.resourceValues(fileAt(file));
  EXPECT_EQ(values.modificationDate, (Date{1'650'000'000.5}));
  // SetUp wrote the single byte "x" to this file.
  EXPECT_EQ(values.size, 1u);
  const DesktopResourceValues folder = reader.resourceValues(fileAt(desktop / "Folder", true));
  EXPECT_TRUE(folder.isDirectory);
  EXPECT_EQ(folder.size, std::nullopt);
  EXPECT_TRUE(folder.modificationDate.has_value());
}

TEST_F(DesktopFolderTest, ReadsTheHiddenListOncePerReader) {
  URLResourceReader reader;
  const URL late = fileAt(desktop / "late.txt");
  temp.write("Desktop/late.txt");
  // This first read loads the list written by SetUp, which does not name late.txt, and the reader
  // keeps it.
  EXPECT_FALSE(reader.resourceValues(late).isHidden);
  temp.write("Desktop/.hidden", "late.txt\n");
  // The list on disk now names late.txt, but the same reader still answers from the copy it
  // loaded. The fresh reader on the next line has no copy and sees the change.
  EXPECT_FALSE(reader.resourceValues(late).isHidden);
  EXPECT_TRUE(URLResourceReader().resourceValues(late).isHidden);
}

TEST_F(DesktopFolderTest, AHiddenListThatIsNoRegularFileHidesNothingAndDoesNotBlock) {
  // The regular file from SetUp has to go first, since mkfifo fails with EEXIST on a name already
  // taken.
  std::filesystem::remove(desktop / ".hidden");
  // Opening a FIFO for reading normally waits for a writer, and none ever comes here, so a reader
  // that opened it plainly would hang the test instead of failing an expectation.
  ASSERT_EQ(::mkfifo((desktop / ".hidden").c_str(), 0600), 0);
  EXPECT_FALSE(URLResourceReader().resourceValues(fileAt(desktop / "listed.txt")).isHidden);
}

TEST_F(DesktopFolderTest, AnEntryThatCannotBeAskedThrowsItsErrno) {
  URLResourceReader reader;
  EXPECT_EQ(errnoOf([&] { reader.resourceValues(fileAt(desktop / "gone")); }), ENOENT);
  // The folder part is a regular file, so opening it with O_DIRECTORY fails and the reader falls
  // back to a stat of the whole path, which reports ENOTDIR.
  EXPECT_EQ(errnoOf([&] { reader.resourceValues(fileAt(desktop / "visible.txt/x")); }), ENOTDIR);
  // The escape %00 decodes to a NUL inside the path, which is refused before any look-up in the
  // file system.
  EXPECT_EQ(errnoOf([&] { reader.resourceValues(*URL::parse("file:///tmp/a%00b")); }), EINVAL);
  EXPECT_EQ(errnoOf([&] { reader.resourceValues(*URL::parse("https://example.com/a")); }),
            EINVAL);
}

TEST_F(DesktopFolderTest, LoadItemsKeepsTheVisibleEntries) {
  const URL desktopURL = fileAt(desktop, true);
  // The second callback supplies no URLs, so every item comes from the Desktop listing and
  // isVolume must be false throughout.
  DesktopInventory inventory{[&] { return listFolderEntries(desktopURL); },
                             std::make_shared<URLResourceReader>(),
                             [] { return std::vector<URL>{}; }, desktopURL};
  std::map<std::string, bool> kept;  // name -> has a dateAdded
  for (const DesktopItem& item : inventory.loadItems()) {
    kept[item.url.lastPathComponent()] = item.dateAdded.has_value();
    EXPECT_FALSE(item.isVolume);
    EXPECT_TRUE(item.modificationDate.has_value());
    // Only the real folder counts as a directory; link-to-folder is judged as the link it is, and
    // so has a size as well.
    EXPECT_EQ(item.isDirectory, item.url.lastPathComponent() == "Folder");
    EXPECT_EQ(item.size.has_value(), !item.isDirectory);
  }
  // Of the eight entries listed, four drop out: the three whose names start with a dot, and
  // listed.txt through the hidden list. Both links stay, even the dangling one.
  EXPECT_EQ(kept, (std::map<std::string, bool>{{"visible.txt", true},
                                               {"Folder", true},
                                               {"link-to-folder", true},
                                               {"dangling", true}}));
}

TEST_F(DesktopFolderTest, AnEntryRemovedAfterTheListingFailsTheWholeLoad) {
  const URL desktopURL = fileAt(desktop, true);
  // Deleting the file inside the listing callback fixes the order: its URL is already in the
  // result when the reader asks for it, as if another program had removed it in between.
  DesktopInventory inventory{[&] {
                               std::vector<URL> entries = listFolderEntries(desktopURL);
                               std::filesystem::remove(desktop / "visible.txt");
                               return entries;
                             },
                             std::make_shared<URLResourceReader>(),
                             [] { return std::vector<URL>{}; }, desktopURL};
  // The reader's ENOENT must come out of loadItems unchanged, so the caller gets an error and not
  // a list that silently lacks one entry.
  EXPECT_EQ(errnoOf([&] { inventory.loadItems(); }), ENOENT);
}

}  // namespace
}  // namespace tessary
