/*
 * Follows an icon's position from the text of pcmanfm's items file up to the whole desktop
 * surface. The first tests give literal text to PcmanfmItems and to the reader of process
 * arguments, with no files involved. The fixture then builds a MetadataDesktopSurface over a
 * temporary folder, a fake process and a fixed display, so a test can compare what the process
 * recorded with what was stored on disk. The last test lays out a small process folder to see
 * whose arguments decide the profile.
 */
#include "host/lxde_surface.h"

#include <gtest/gtest.h>

#include "base/small_file.h"
#include "base/testing/temporary_directory.h"
#include "core/desktop_model.h"
#include "desktop/finder_desktop_error.h"
#include "host/pcmanfm_items.h"
#include "host/testing/desktop_fakes.h"

namespace tessary::host {
namespace {

namespace fs = std::filesystem;

// Refusing matters as much as accepting: positions are written back into the text that was parsed,
// so a line the parser passed over in silence could be lost.
TEST(PcmanfmItemsTest, ReadsOnlyWhatPcmanfmWrites) {
  struct Case {
    const char* text;
    bool readable;
  };
  const Case cases[] = {
      {"", true},
      {"[*]\n", true},
      {"# written by pcmanfm\n\n[*]\n\n[a.txt]\nx=10\ny=20\n", true},
      {"[*]\r\n[a.txt]\r\nx = 10\r\n", true},
      {"[*]\n[a b.txt]\nx=1\ny=2\nlocked=true\n", true},
      {"x=1\n", false},                       // a key outside any group
      {"[*]\n[a.txt\nx=1\n", false},          // a header not closed
      {"[*]\n[a]b]\n", false},                // a name holding "]"
      {"[*]\n[]\n", false},                   // an empty name
      {"[*]\n[a.txt]\njust text\n", false},   // a line that is no key
      {"[*]\n[a.txt]\n=1\n", false},          // a key without a name
      {"[*]\n[a.txt]\nx=1\x01\n", false},     // a control character
      {"[*]\n[a.txt]\n[a.txt]\n", false},     // a group twice
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PcmanfmItems::parse(c.text).has_value(), c.readable) << c.text;
  }
}

TEST(PcmanfmItemsTest, NamesThatCannotBeGroupsAreRefused) {
  // A bracket would end the header early, a line break would split it, and the parser refuses
  // control characters. The name "*" is taken by the "[*]" group, while "*x" merely begins like
  // it.
  for (const char* name : {"a]b", "a[b", "line\nbreak", "tab\there", "bell\x07", "", "*"}) {
    EXPECT_FALSE(PcmanfmItems::canName(name)) << name;
  }
  for (const char* name : {"report.pdf", "with space", "引号\"'\\", "*x"}) {
    EXPECT_TRUE(PcmanfmItems::canName(name)) << name;
  }
}

TEST(PcmanfmItemsTest, PositionNeedsBothWholeNumbers) {
  const auto items = PcmanfmItems::parse(
      "[*]\n[both]\nx=12\ny=-3\n[onlyX]\nx=5\n[words]\nx=five\ny=6\n[twice]\nx=1\ny=1\nx=7\n");
  ASSERT_TRUE(items);
  EXPECT_EQ(items->position("both"), (StoredIconPosition{12, -3}));
  EXPECT_EQ(items->position("twice"), (StoredIconPosition{7, 1}));  // the later line wins
  EXPECT_FALSE(items->position("onlyX"));
  EXPECT_FALSE(items->position("words"));
  EXPECT_FALSE(items->position("missing"));
}

TEST(PcmanfmItemsTest, SettingAPositionKeepsEverythingElse) {
  auto items = PcmanfmItems::parse(
      "# kept\n[*]\nwallpaper=x\n\n[a.txt]\nx=1\ny=2\nlocked=true\n\n[b.txt]\nx=5\ny=6\n");
  ASSERT_TRUE(items);
  items->setPosition("a.txt", {100, 200});
  items->setPosition("new one", {7, 8});
  // Known keys change in place and foreign ones such as locked stay where they were; a new group
  // goes to the end with its space written as it is. The spacing becomes regular, so a blank line
  // now parts the comment from "[*]".
  EXPECT_EQ(items->text(),
            "# kept\n\n[*]\nwallpaper=x\n\n[a.txt]\nx=100\ny=200\nlocked=true\n\n"
            "[b.txt]\nx=5\ny=6\n\n[new one]\nx=7\ny=8\n");
  const auto again = PcmanfmItems::parse(items->text());
  ASSERT_TRUE(again);
  EXPECT_EQ(again->position("new one"), (StoredIconPosition{7, 8}));
}

TEST(PcmanfmItemsTest, TheAllGroupIsAddedWhenMissing) {
  // pcmanfm reads a file without "[*]" as empty and rewrites it, every position lost.
  for (const char* text : {"", "[a.txt]\nx=1\ny=2\n"}) {
    auto items = PcmanfmItems::parse(text);
    ASSERT_TRUE(items);
    items->setPosition("b.txt", {3, 4});
    EXPECT_TRUE(items->text().starts_with("[*]\n")) << items->text();
    EXPECT_EQ(PcmanfmItems::parse(items->text())->position("b.txt"), (StoredIconPosition{3, 4}));
  }
}

TEST(PcmanfmItemsTest, ProfileComesFromTheArguments) {
  using namespace std::string_literals;
  struct Case {
    // Arguments are separated by NUL bytes, so the cases need std::string literals; a plain C
    // string would end after "pcmanfm".
    std::string arguments;
    std::optional<std::string> profile;
  };
  const Case cases[] = {
      {"pcmanfm\0--desktop\0"s, "default"},
      {"pcmanfm\0--desktop\0--profile\0LXDE\0"s, "LXDE"},
      {"pcmanfm\0--profile=lubuntu\0--desktop"s, "lubuntu"},
      {"pcmanfm\0-p\0mine\0--desktop\0"s, "mine"},
      {"pcmanfm\0--desktop\0--profile\0"s, "default"},  // nothing after the option
      {"pcmanfm\0--profile\0..\0"s, std::nullopt},
      {"pcmanfm\0--profile=a/b\0"s, std::nullopt},
      {"pcmanfm\0--profile=\0"s, std::nullopt},
      {""s, "default"},
  };
  for (const auto& c : cases) {
    // No option, or an option with nothing after it, gives "default", but a name that is present
    // and unusable gives nothing. The profile becomes a folder name in the configuration path,
    // which "..", "a/b" and an empty name cannot be.
    EXPECT_EQ(pcmanfmProfileOf(c.arguments), c.profile) << c.arguments;
  }
}

using host::testing::Events;
using host::testing::FileReadingProcess;
using host::testing::FixedDisplay;

class LxdeSurfaceTest : public ::testing::Test {
 protected:
  LxdeSurfaceTest() {
    for (const char* name : {"a.txt", "b]c.txt", "folder"}) {
      if (std::string(name) == "folder") {
        fs::create_directories(desktop() / name);
      } else {
        dir.write(fs::path("Desktop") / name, "x");
      }
    }
    auto process = std::make_unique<FileReadingProcess>(events, file());
    // Taken before the process moves into the surface, which owns it from then on; the pointer
    // holds as long as the surface does.
    fake = process.get();
    surface = std::make_unique<MetadataDesktopSurface>(
        lxdeTraits(), lxdeParts(desktop(), dir.path() / "config", "LXDE", std::move(process),
                                std::make_unique<FixedDisplay>()));
  }
  fs::path desktop() const { return dir.path() / "Desktop"; }
  // The fixture does not create this file, so a test starts with no stored positions unless it
  // writes the file itself.
  fs::path file() const { return dir.path() / "config/pcmanfm/LXDE/desktop-items-0.conf"; }
  std::string fileText() const {
    return readSmallRegularFile(file(), 1 << 20).value_or("");
  }

  // Members are destroyed in reverse order, so the surface and the process in it go before the
  // events and the folder they use.
  tessary::testing::TemporaryDirectory dir;
  Events events;
  FileReadingProcess* fake = nullptr;
  std::unique_ptr<MetadataDesktopSurface> surface;
};

TEST_F(LxdeSurfaceTest, PositionsAreStoredWhileTheDesktopIsOff) {
  const std::string a = (desktop() / "a.txt").string();
  const std::string folder = (desktop() / "folder/").string();
  surface->setPositions({{a, {1000, 100}}, {folder, {1000, 224}}});
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], "stop");
  // The fake notes the file as it stands at start, which proves that storing came before it. Both
  // icons shift by the same amount: 1000 - 942 = 58 across, and 100 - 70 = 224 - 194 = 30 down.
  EXPECT_EQ(events[1], "start with [*]\n\n[a.txt]\nx=942\ny=70\n\n[folder]\nx=942\ny=194\n");
  EXPECT_EQ(surface->position(a), (Point{1000, 100}));
  EXPECT_EQ(surface->position(folder), (Point{1000, 224}));
  EXPECT_EQ(surface->name(), "lxde");
}

TEST_F(LxdeSurfaceTest, ANameThatWouldBreakTheFileIsLeftOut) {
  const std::string odd = (desktop() / "b]c.txt").string();
  const std::string a = (desktop() / "a.txt").string();
  // The odd name comes first on purpose. A write that threw would end the batch there, and a.txt
  // would not be stored.
  surface->setPositions({{odd, {500, 500}}, {a, {1000, 100}}});
  EXPECT_EQ(fileText(), "[*]\n\n[a.txt]\nx=942\ny=70\n");
  EXPECT_EQ(surface->position(odd), unplacedPosition);
}

TEST_F(LxdeSurfaceTest, AFileItCannotReadIsLeftAsItIs) {
  const std::string garbage = "[*]\nnot a key file line\n";
  dir.write("config/pcmanfm/LXDE/desktop-items-0.conf", garbage);
  const std::string a = (desktop() / "a.txt").string();
  // The surface asks whether the file can be written before it stops the process, so a refusal
  // leaves both the file and the running desktop alone.
  EXPECT_THROW(surface->setPositions({{a, {1000, 100}}}), FinderDesktopError);
  EXPECT_EQ(fileText(), garbage);
  EXPECT_TRUE(events.empty());  // the desktop was not turned off
  EXPECT_THROW(surface->position(a), FinderDesktopError);
}

TEST_F(LxdeSurfaceTest, NothingIsStoredWhenTheDesktopDoesNotRun) {
  fake->running = false;
  EXPECT_THROW(surface->setPositions({{(desktop() / "a.txt").string(), {1000, 100}}}),
               FinderDesktopError);
  EXPECT_FALSE(fs::exists(file()));
}

TEST(LxdeProfileTest, TheSessionsPcmanfmNamesTheProfile) {
  using namespace std::string_literals;
  tessary::testing::TemporaryDirectory proc;
  proc.write("10/cmdline", "pcmanfm\0--profile\0other\0"s);
  proc.write("11/cmdline", "pcmanfm\0--desktop\0--profile\0LXDE\0"s);
  const SessionIdentity here{":0", "", "", ""};
  const SessionIdentity elsewhere{":1", "", "", ""};
  const DesktopSession session{1000, here};
  // The process on the other display is listed first, so taking the first one named pcmanfm would
  // give "other".
  EXPECT_EQ(lxdeProfile({{10, 1000, "pcmanfm", elsewhere}, {11, 1000, "pcmanfm", here}},
                        session, proc.path()),
            "LXDE");
  // The same display but another user: process 10 does not count, and its "other" is not used.
  EXPECT_EQ(lxdeProfile({{10, 1001, "pcmanfm", here}}, session, proc.path()), "default");
  EXPECT_EQ(lxdeProfile({}, session, proc.path()), "default");
}

}  // namespace
}  // namespace tessary::host
