// Bookmarks on Linux: the byte format, and resolution of an item left in place, renamed,
// moved to the Desktop folder, replaced or gone.
#include "persistence/linux_file_bookmarks.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <fstream>

#include "persistence/testing/temp_folder.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;

// The temporary stream closes at the end of the statement, so the content is written out before
// the caller goes on. An existing file is truncated and keeps its inode, so a test that wants a
// new item must first rename or remove the old one.
void createFile(const fs::path& file) { std::ofstream(file) << "content"; }

// Gives nullopt both when statx fails and when the file system reports no birth time. With flags 0
// it follows a symbolic link, unlike examine() in the implementation; the callers here pass
// regular files.
std::optional<BirthTime> birthTimeOf(const fs::path& path) {
  struct statx status {};
  if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &status) != 0 ||
      (status.stx_mask & STATX_BTIME) == 0) {
    return std::nullopt;
  }
  return BirthTime{status.stx_btime.tv_sec, status.stx_btime.tv_nsec};
}

// File times come from a coarse clock: files made within one tick share a birth time. Waits
// until a file made now would be born later than the given one.
void waitUntilBornAfter(const fs::path& file) {
  const std::optional<BirthTime> born = birthTimeOf(file);
  // With no birth time to compare, waiting could not tell two files apart.
  if (!born) return;
  // The probe sits beside the file, for example "b.txt.probe", so that its birth time comes from
  // the same file system.
  const fs::path probe = file.string() + ".probe";
  for (int attempt = 0; attempt < 100000; ++attempt) {
    createFile(probe);
    const std::optional<BirthTime> now = birthTimeOf(probe);
    // Removing the probe before the comparison leaves none behind on return. It also makes the
    // next attempt create a new file: truncating the old probe would keep its birth time, and the
    // loop would see no change.
    fs::remove(probe);
    if (now != born) return;
  }
}

class LinuxFileBookmarksTest : public ::testing::Test {
 protected:
  // Members are initialized in the order declared: root must come before the two paths built from
  // it, and desktop before bookmarks, which takes a copy of it.
  TempFolder root;
  fs::path folder = root / "Documents";
  fs::path desktop = root / "Desktop";
  LinuxFileBookmarks bookmarks{desktop};

  void SetUp() override {
    fs::create_directories(folder);
    fs::create_directories(desktop);
  }
  // The false asks for the form without a final "/", so tests that need a directory URL call
  // URL::fileURL themselves.
  URL fileURL(const fs::path& path) { return URL::fileURL(path.string(), false); }
};

TEST(BookmarkRecordTest, EncodingParsesBackWithAndWithoutBirthTime) {
  // Values near the edges: an inode number above 32 bits, a birth time before 1970 (negative
  // seconds) and the largest nanosecond count below one second.
  BookmarkRecord withBirth{"/home/u/Desktop/a b.txt",
                           {8, 1, 1234567890123ull, BirthTime{-5, 999999999}},
                           std::nullopt};
  BookmarkRecord withoutBirth{"/", {0, 0, 2, std::nullopt}, std::nullopt};
  BookmarkRecord directory{"/home/u/link", {8, 1, 77, BirthTime{1, 2}}, true};
  BookmarkRecord notDirectory{"/home/u/a", {8, 1, 78, std::nullopt}, false};
  EXPECT_EQ(encodeBookmark(withBirth)[4], 1);  // a record that does not tell stays version 1
  EXPECT_EQ(encodeBookmark(directory)[4], 2);
  for (const BookmarkRecord& record : {withBirth, withoutBirth, directory, notDirectory}) {
    EXPECT_EQ(parseBookmark(encodeBookmark(record)), record);
  }
}

TEST(BookmarkRecordTest, MalformedBytesDoNotParse) {
  // The cases below depend on this record's layout: version at byte 4, flags at 5, nanoseconds at
  // 30 to 33, path length from 34, and the path "/a" as the last two bytes. A changed field or
  // path here would shift what they corrupt. Length 3, for instance, overruns because only two
  // path bytes follow.
  const Bytes good = encodeBookmark({"/a", {1, 2, 3, BirthTime{4, 5}}, std::nullopt});
  const Bytes goodVersion2 = encodeBookmark({"/a", {1, 2, 3, BirthTime{4, 5}}, true});
  // Each call edits a fresh copy of good, so a case differs from a valid bookmark in one byte
  // only.
  const auto changed = [&](std::size_t at, std::uint8_t value) {
    Bytes bytes = good;
    bytes[at] = value;
    return bytes;
  };
  Bytes trailing = good;
  trailing.push_back(0);
  Bytes truncated(good.begin(), good.end() - 1);
  Bytes relative = good;
  relative[relative.size() - 2] = 'x';  // "xa": a relative path
  Bytes withNul = good;
  withNul.back() = 0;
  const std::vector<std::pair<const char*, Bytes>> cases{
      {"empty", {}},
      {"magic", changed(0, 'X')},
      {"version", changed(4, 3)},
      {"version 0", changed(4, 0)},
      {"directory flag in version 1", changed(5, 0x03)},
      {"unknown flag in version 2", [&] {
         Bytes bytes = goodVersion2;
         bytes[5] = 0x07;
         return bytes;
       }()},
      {"nanoseconds", [&] {  // 1e9 nanoseconds
         Bytes bytes = good;
         const std::uint32_t billion = 1'000'000'000;
         // Stored low byte first: 1'000'000'000 is 0x3B9ACA00, so bytes 30 to 33 become 00, CA,
         // 9A, 3B. That is one more than the largest valid count, 999'999'999.
         for (int i = 0; i < 4; ++i) bytes[30 + i] = static_cast<std::uint8_t>(billion >> (8 * i));
         return bytes;
       }()},
      {"path length past the end", changed(34, 3)},
      {"trailing byte", trailing},
      {"truncated", truncated},
      {"relative path", relative},
      {"NUL in path", withNul},
  };
  // Both unmodified bookmarks must parse, or the rejections below would prove nothing about the
  // byte that was changed.
  ASSERT_TRUE(parseBookmark(good));
  ASSERT_TRUE(parseBookmark(goodVersion2));
  for (const auto& [name, bytes] : cases) EXPECT_FALSE(parseBookmark(bytes)) << name;
}

TEST_F(LinuxFileBookmarksTest, ItemInPlaceResolvesToItsURLNotStale) {
  createFile(folder / "a.txt");
  fs::create_directories(folder / "Sub folder");
  const URL file = fileURL(folder / "a.txt");
  const URL directory = URL::fileURL((folder / "Sub folder").string(), true);

  // Nothing changes between creating and resolving, so the entry at the stored path matches and no
  // folder is searched.
  const auto resolvedFile = bookmarks.resolveBookmark(bookmarks.createBookmark(file));
  ASSERT_TRUE(resolvedFile);
  EXPECT_EQ(resolvedFile->url, file);
  EXPECT_FALSE(resolvedFile->isStale);

  const auto resolvedDirectory = bookmarks.resolveBookmark(bookmarks.createBookmark(directory));
  ASSERT_TRUE(resolvedDirectory);
  EXPECT_EQ(resolvedDirectory->url, directory);
  EXPECT_TRUE(resolvedDirectory->url.hasDirectoryPath());
  EXPECT_FALSE(resolvedDirectory->isStale);
}

TEST_F(LinuxFileBookmarksTest, RenamedOrMovedToTheDesktopResolvesStaleToTheNewURL) {
  createFile(folder / "a.txt");
  fs::create_directories(folder / "project");
  const Bytes fileBookmark = bookmarks.createBookmark(fileURL(folder / "a.txt"));
  const Bytes folderBookmark =
      bookmarks.createBookmark(URL::fileURL((folder / "project").string(), true));

  // A rename within one file system keeps inode and birth time. The file is found by listing its
  // old parent, the folder only in the second listing, that of Desktop.
  fs::rename(folder / "a.txt", folder / "renamed.txt");
  fs::rename(folder / "project", desktop / "project moved");

  const auto file = bookmarks.resolveBookmark(fileBookmark);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->url, fileURL(folder / "renamed.txt"));
  EXPECT_TRUE(file->isStale);
  const auto directory = bookmarks.resolveBookmark(folderBookmark);
  ASSERT_TRUE(directory);
  EXPECT_EQ(directory->url, URL::fileURL((desktop / "project moved").string(), true));
  EXPECT_TRUE(directory->isStale);
}

TEST_F(LinuxFileBookmarksTest, ADifferentFileUnderTheOldNameIsNeverTakenForTheItem) {
  createFile(folder / "a.txt");
  createFile(folder / "b.txt");
  const Bytes movedAway = bookmarks.createBookmark(fileURL(folder / "a.txt"));
  const Bytes deleted = bookmarks.createBookmark(fileURL(folder / "b.txt"));
  // Must run before b.txt is replaced: a new file with the freed inode number and the same birth
  // time would have an equal identity and be taken for the old one.
  waitUntilBornAfter(folder / "b.txt");

  // The moved file still holds its inode, so the new a.txt gets another number and the search goes
  // on to Desktop.
  fs::rename(folder / "a.txt", desktop / "a.txt");
  createFile(folder / "a.txt");  // a new file takes the old name
  fs::remove(folder / "b.txt");
  createFile(folder / "b.txt");  // may well get the freed inode number

  const auto found = bookmarks.resolveBookmark(movedAway);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->url, fileURL(desktop / "a.txt"));
  EXPECT_TRUE(found->isStale);
  EXPECT_EQ(bookmarks.resolveBookmark(deleted), std::nullopt);
}

TEST_F(LinuxFileBookmarksTest, ItemGoneOrOutOfReachDoesNotResolve) {
  createFile(folder / "a.txt");
  fs::create_directories(root / "Elsewhere");
  const Bytes gone = bookmarks.createBookmark(fileURL(folder / "a.txt"));
  // The item still exists with the same identity, but "Elsewhere" is neither its old parent nor
  // the Desktop folder, so no listing reaches it.
  fs::rename(folder / "a.txt", root / "Elsewhere" / "a.txt");
  EXPECT_EQ(bookmarks.resolveBookmark(gone), std::nullopt);

  // Now the old parent cannot be opened; that counts as no match there, and Desktop is still
  // searched.
  fs::remove_all(folder);  // the old folder itself is gone
  EXPECT_EQ(bookmarks.resolveBookmark(gone), std::nullopt);
  EXPECT_EQ(bookmarks.resolveBookmark(Bytes{'j', 'u', 'n', 'k'}), std::nullopt);
}

TEST_F(LinuxFileBookmarksTest, CreatingForAMissingItemThrowsItsErrno) {
  // Returns the errno carried by the exception, or 0 when nothing was thrown, which equals none of
  // the expected codes.
  const auto errorOf = [&](const URL& url) {
    try {
      bookmarks.createBookmark(url);
    } catch (const std::system_error& error) {
      return error.code().value();
    }
    return 0;
  };
  EXPECT_EQ(errorOf(fileURL(folder / "missing.txt")), ENOENT);
  createFile(folder / "plain");
  // "plain" is a regular file, so the path cannot continue below it and statx reports ENOTDIR
  // instead of ENOENT.
  EXPECT_EQ(errorOf(fileURL(folder / "plain" / "below")), ENOTDIR);
  // Refused by the file URL check, before statx is called.
  EXPECT_EQ(errorOf(*URL::parse("https://example.com/a")), EINVAL);
}

TEST_F(LinuxFileBookmarksTest, ASymbolicLinkIsBookmarkedItself) {
  createFile(folder / "target.txt");
  fs::create_symlink(folder / "target.txt", folder / "link");
  const Bytes link = bookmarks.createBookmark(fileURL(folder / "link"));
  // Only the link moves. Had the bookmark held the target's identity, the search would have found
  // target.txt in the old folder instead.
  fs::rename(folder / "link", desktop / "link renamed");
  const auto resolved = bookmarks.resolveBookmark(link);
  ASSERT_TRUE(resolved);
  EXPECT_EQ(resolved->url, fileURL(desktop / "link renamed"));
}

TEST_F(LinuxFileBookmarksTest, ALinkToAFolderResolvesInTheFormItWasBookmarked) {
  fs::create_directories(folder / "target");
  fs::create_directory_symlink(folder / "target", folder / "link");
  const URL asDirectory = URL::fileURL((folder / "link").string(), true);
  const URL asFile = fileURL(folder / "link");
  // Both bookmarks are of the same entry and differ in the form they record, so the URLs below can
  // differ only because of that.
  const Bytes directoryBookmark = bookmarks.createBookmark(asDirectory);
  const Bytes fileBookmark = bookmarks.createBookmark(asFile);

  const auto directory = bookmarks.resolveBookmark(directoryBookmark);
  ASSERT_TRUE(directory);
  EXPECT_EQ(directory->url, asDirectory);
  EXPECT_FALSE(directory->isStale);
  const auto file = bookmarks.resolveBookmark(fileBookmark);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->url, asFile);

  // The form outlives a rename of the link.
  fs::rename(folder / "link", desktop / "link moved");
  // The entry found is a link, not a folder, so the final "/" can come only from the form kept in
  // the record.
  const auto moved = bookmarks.resolveBookmark(directoryBookmark);
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->url, URL::fileURL((desktop / "link moved").string(), true));
  EXPECT_TRUE(moved->isStale);
}

TEST_F(LinuxFileBookmarksTest, AVersion1BookmarkOfAFolderResolvesToADirectoryURL) {
  fs::create_directories(folder / "project");
  BookmarkRecord record = *parseBookmark(
      bookmarks.createBookmark(URL::fileURL((folder / "project").string(), true)));
  // Without a recorded form the encoder writes version 1, and resolving falls back on the type of
  // the entry found, here a real folder.
  record.directoryURL.reset();
  const Bytes version1 = encodeBookmark(record);
  ASSERT_EQ(version1[4], 1);

  const auto resolved = bookmarks.resolveBookmark(version1);
  ASSERT_TRUE(resolved);
  EXPECT_EQ(resolved->url, URL::fileURL((folder / "project").string(), true));
}

}  // namespace
}  // namespace tessary
