/*
 * Exercises KeyFileMetadata against real files in a temporary folder: a file that does not exist
 * yet, one with groups of its own and one that cannot be parsed. Each test starts without the
 * folder, so those that prepare a file create the folder first.
 */
#include "host/gio_metadata.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "desktop/finder_desktop_error.h"

namespace tessary::host {
namespace {

class KeyFileMetadataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time apart.
    root_ = std::filesystem::temp_directory_path() /
            ("tessary-keyfile-" + std::to_string(::getpid()));
    // Clears what an interrupted run with the same process id may have left.
    std::filesystem::remove_all(root_);
  }
  void TearDown() override { std::filesystem::remove_all(root_); }
  std::filesystem::path root_;
};

TEST_F(KeyFileMetadataTest, MissingFileHasNoGroupsAndWritingCreatesIt) {
  KeyFileMetadata keys(root_ / "nemo" / "desktop-metadata");
  EXPECT_TRUE(keys.read("USB.volume", {"nemo-icon-position"}).empty());
  // Creates the "nemo" folder, without which the write below could not save.
  keys.requireWritable("USB.volume");
  keys.write("USB.volume", {{"nemo-icon-position", "10,20"}, {"monitor", "0"}});
  EXPECT_EQ(keys.read("USB.volume", {"nemo-icon-position", "monitor", "other"}),
            (std::map<std::string, std::string>{{"nemo-icon-position", "10,20"},
                                                {"monitor", "0"}}));
}

TEST_F(KeyFileMetadataTest, WritingKeepsTheDesktopsOtherGroups) {
  std::filesystem::create_directories(root_);
  const auto file = root_ / "desktop-metadata";
  // The temporary stream closes at the end of this statement, so the text is on disk before it is
  // read.
  std::ofstream(file) << "[desktop-monitor-0]\nnemo-icon-view-auto-layout=false\n\n"
                         "[trash]\nnemo-icon-position=46,7\n";
  KeyFileMetadata keys(file);
  keys.write("trash", {{"nemo-icon-position", "100,200"}});
  EXPECT_EQ(keys.read("desktop-monitor-0", {"nemo-icon-view-auto-layout"}).at(
                "nemo-icon-view-auto-layout"),
            "false");
  EXPECT_EQ(keys.read("trash", {"nemo-icon-position"}).at("nemo-icon-position"), "100,200");
}

TEST_F(KeyFileMetadataTest, UnreadableFileIsAFailureNotAnEmptyDesktop) {
  std::filesystem::create_directories(root_);
  const auto file = root_ / "desktop-metadata";
  std::ofstream(file) << "this is not a key file\n";
  KeyFileMetadata keys(file);
  EXPECT_THROW(keys.read("trash", {"nemo-icon-position"}), FinderDesktopError);
  // The write fails while loading, before any save, which is why the text compared below is
  // unchanged.
  EXPECT_THROW(keys.write("trash", {{"nemo-icon-position", "1,2"}}), FinderDesktopError);
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "this is not a key file\n");
}

}  // namespace
}  // namespace tessary::host
