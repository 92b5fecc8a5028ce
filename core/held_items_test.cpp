// Tests of which items an arrangement holds where they stand, and of reading a pinned path.
#include "core/held_items.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessary {
namespace {

DesktopItem itemAt(const URL& url) {
  return DesktopItem{url, std::nullopt, std::nullopt, std::nullopt, false};
}

TEST(HeldItemsTest, PinnedByNameInTheDesktopFolderExcludedByNamePattern) {
  AppSettings settings;
  settings.pinnedItems = {"keep.txt", "Folder", "报告 \"final\".txt"};
  // The last pattern reaches fnmatch as \*literal: the quoted star stands for itself, so
  // "*literal" matches and "xliteral" does not.
  settings.excludedPatterns = {"*.tmp", "~$*", "\\*literal"};
  const HeldItems held(settings, URL::fileURL("/home/ada/Desktop", true));
  struct Case {
    URL url;
    bool held;
  };
  const Case cases[] = {
      {URL::fileURL("/home/ada/Desktop/keep.txt"), true},
      {URL::fileURL("/home/ada/Desktop/Folder", true), true},
      {URL::fileURL("/home/ada/Desktop/报告 \"final\".txt"), true},
      {URL::fileURL("/home/ada/Desktop/keep.txt.bak"), false},
      {URL::fileURL("/home/ada/Desktop/Keep.txt"), false},
      // A pinned name elsewhere is another item (a disk mounted under the same name, say).
      {URL::fileURL("/media/ada/keep.txt", true), false},
      {URL::fileURL("/home/ada/Desktop/sub/keep.txt"), false},
      {URL::fileURL("/home/ada/Desktop/draft.tmp"), true},
      {URL::fileURL("/home/ada/Desktop/.hidden.tmp"), true},
      {URL::fileURL("/home/ada/Desktop/~$report.docx"), true},
      {URL::fileURL("/home/ada/Desktop/tmp"), false},
      {URL::fileURL("/home/ada/Desktop/*literal"), true},
      {URL::fileURL("/home/ada/Desktop/xliteral"), false},
      // Patterns match names wherever the item is.
      {URL::fileURL("/media/ada/backup.tmp", true), true},
  };
  for (const Case& c : cases) EXPECT_EQ(held.holds(itemAt(c.url)), c.held) << c.url.path();
}

TEST(HeldItemsTest, NothingIsHeldByDefault) {
  const HeldItems held(AppSettings{}, URL::fileURL("/home/ada/Desktop", true));
  EXPECT_TRUE(held.empty());
  EXPECT_FALSE(held.holds(itemAt(URL::fileURL("/home/ada/Desktop/keep.txt"))));
  // A default-built HeldItems has no patterns either, so even a name that the test above excludes
  // is free to move.
  EXPECT_FALSE(HeldItems().holds(itemAt(URL::fileURL("/home/ada/Desktop/a.tmp"))));
}

TEST(DesktopEntryNameTest, TheEntriesOfTheFolderAndNothingElse) {
  struct Case {
    std::string path;
    std::string name;  // empty: refused
  };
  // Refused paths include the folder itself under several spellings: "sub/.." resolves to the
  // Desktop folder, whose parent is "/home/ada". "Desktopx" would pass a plain prefix comparison,
  // hence its row.
  const Case cases[] = {
      {"/home/ada/Desktop/keep.txt", "keep.txt"},
      {"/home/ada/Desktop/Folder/", "Folder"},
      {"/home/ada/Desktop//Folder//", "Folder"},
      {"/home/ada/Desktop/./keep.txt", "keep.txt"},
      {"/home/ada/Documents/../Desktop/keep.txt", "keep.txt"},
      {"/home/ada/Desktop/.hidden", ".hidden"},
      {"/home/ada/Desktop/报告.txt", "报告.txt"},
      {"/home/ada/Desktop", ""},
      {"/home/ada/Desktop/", ""},
      {"/home/ada/Desktop/.", ""},
      {"/home/ada/Desktop/sub/keep.txt", ""},
      {"/home/ada/Desktop/sub/..", ""},
      {"/home/ada/Desktop/../keep.txt", ""},
      {"/home/ada/Desktopx/keep.txt", ""},
      {"/home/ada/keep.txt", ""},
      {"/", ""},
      {"keep.txt", ""},
      {"Desktop/keep.txt", ""},
  };
  // The folder is given with and without its final "/", and both spellings must give the same
  // answers for every path.
  for (const std::string folder : {"/home/ada/Desktop", "/home/ada/Desktop/"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(folder + " " + c.path);
      if (c.name.empty()) {
        try {
          desktopEntryName(folder, c.path);
          // Reached only when the call returns; without it a path wrongly accepted would pass the
          // test unnoticed.
          ADD_FAILURE() << "taken";
        } catch (PinPathError error) {
          EXPECT_EQ(error, PinPathError::notInDesktopFolder);
        }
      } else {
        EXPECT_EQ(desktopEntryName(folder, c.path), c.name);
      }
    }
  }
  // As text, the parent of "Desktop/keep.txt" equals the folder "Desktop", so only the demand for
  // absolute paths refuses this pair.
  EXPECT_THROW(desktopEntryName("Desktop", "Desktop/keep.txt"), PinPathError);
  try {
    // The byte 0xff occurs nowhere in UTF-8. The entry lies directly in the folder, so the
    // location check passes and the name check is what throws.
    desktopEntryName("/home/ada/Desktop", "/home/ada/Desktop/\xff.txt");
    ADD_FAILURE() << "a name that is not UTF-8 was taken";
  } catch (PinPathError error) {
    EXPECT_EQ(error, PinPathError::nameNotUtf8);
  }
}

TEST(HeldItemsTest, WhatCanBePinnedAndExcluded) {
  // "*" can be pinned because a pin is compared as text, while the same text as an exclusion would
  // match every name.
  for (const char* name : {"a", ".hidden", "报告.txt", "with space", "*"}) {
    EXPECT_TRUE(isPinnableName(name)) << name;
  }
  for (const char* name : {"", ".", "..", "a/b", "/a", "\xff"}) EXPECT_FALSE(isPinnableName(name)) << name;
  for (const char* pattern : {"*.tmp", "~$*", "?", "[ab]*", ".*"}) {
    EXPECT_TRUE(isExclusionPattern(pattern)) << pattern;
  }
  for (const char* pattern : {"", "*/x", "/", "\xfe*"}) {
    EXPECT_FALSE(isExclusionPattern(pattern)) << pattern;
  }
  // The explicit lengths keep the NUL in the view. Built from the bare literals, the views would
  // end before it, leaving "a" and "*", which are both accepted.
  EXPECT_FALSE(isPinnableName(std::string_view("a\0b", 3)));
  EXPECT_FALSE(isExclusionPattern(std::string_view("*\0", 2)));
}

}  // namespace
}  // namespace tessary
