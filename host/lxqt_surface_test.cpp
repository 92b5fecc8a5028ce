/*
 * Checks how positions reach pcmanfm-qt, whose file uses Qt's escaped group names and whose icons
 * stand in a grid. The parts come first, each from literal input: the items text, the settings
 * text, the pixel size of a font and the grid computed from these. The fixture then joins them in
 * a MetadataDesktopSurface with a fake process, a fixed display and a font function that notes its
 * requests. Its tests follow points through cell, stored corner and back to the cell's centre, and
 * the last test tells the two pcmanfm programs apart by process name.
 */
#include "host/lxqt_surface.h"

#include <gtest/gtest.h>

#include "base/small_file.h"
#include "base/testing/temporary_directory.h"
#include "core/desktop_model.h"
#include "desktop/finder_desktop_error.h"
#include "host/lxde_surface.h"
#include "host/pcmanfm_qt_items.h"
#include "host/pcmanfm_qt_grid.h"
#include "host/testing/desktop_fakes.h"

namespace tessary::host {
namespace {

namespace fs = std::filesystem;

// Each pair is checked in both directions, since a name must find its own group again after the
// file is read back. The percent sign has to be escaped too: "pct%41.txt" written as it is would
// read back as "pctA.txt". For the surrogate pair, U+1F600 less 0x10000 is 0xF600, whose upper ten
// bits 0x3D give D83D and lower ten bits 0x200 give DE00.
TEST(PcmanfmQtItemsTest, GroupNamesAreEscapedAsQtWritesThem) {
  struct Case {
    const char* name;
    const char* header;
  };
  const Case cases[] = {
      {"letter.odt", "letter.odt"},
      {"with space.txt", "with%20space.txt"},
      {"pct%41.txt", "pct%2541.txt"},
      {"back\\slash", "back%5Cslash"},
      {"a[b]", "a%5Bb%5D"},
      {"caf\xc3\xa9", "caf%E9"},                      // within Latin-1: two digits
      {"\xe4\xb8\xad\xe6\x96\x87.txt", "%U4E2D%U6587.txt"},  // beyond: one unit each
      {"\xf0\x9f\x98\x80", "%UD83D%UDE00"},            // beyond U+FFFF: a surrogate pair
  };
  for (const auto& c : cases) {
    EXPECT_EQ(qtSettingsEscaped(c.name), c.header) << c.name;
    EXPECT_EQ(qtSettingsUnescaped(c.header), c.name) << c.header;
  }
  // Qt reads a byte that is no escape as a Latin-1 character, so UTF-8 written as it is
  // names another file; a lone surrogate names none.
  EXPECT_EQ(qtSettingsUnescaped("\xe4\xb8\xad"), "\xc3\xa4\xc2\xb8\xc2\xad");
  EXPECT_EQ(qtSettingsUnescaped("%UD83D"), std::nullopt);
  // A bare backslash in a header parts a group from its subgroup, which Qt's keys spell with "/".
  // A backslash that belongs to a file name is written as %5C, so the two do not mix.
  EXPECT_EQ(qtSettingsUnescaped("sub\\group"), "sub/group");
}

TEST(PcmanfmQtItemsTest, ReadsOnlyWhatQtWrites) {
  struct Case {
    const char* text;
    bool readable;
  };
  const Case cases[] = {
      {"", true},
      {"[letter.odt]\npos=@Point(12 12)\n\n[with%20space.txt]\npos=@Point(139 12)\n", true},
      {"# a comment\n[a]\r\npos = @Point(1 2)\r\n", true},
      {"pos=@Point(1 2)\n", false},             // a key outside any group
      {"[a\npos=@Point(1 2)\n", false},          // a header not closed
      {"[a[b]\n", false},                        // "[" inside a header
      {"[]\n", false},                           // an empty header
      {"[a]\njust text\n", false},               // a line that is no key
      {"[a]\n[a]\n", false},                     // a group twice
      {"[a%20b]\n[a b]\n", false},               // twice, once escaped
      {"[%UD83D]\n", false},                     // a lone surrogate
  };
  // Duplicates are found by the decoded name: "[a%20b]" and "[a b]" are spelled differently but
  // mean one file, which would then have two positions.
  for (const auto& c : cases) {
    EXPECT_EQ(PcmanfmQtItems::parse(c.text).has_value(), c.readable) << c.text;
  }
}

TEST(PcmanfmQtItemsTest, PositionIsAPointOfWholeNumbers) {
  const auto items = PcmanfmQtItems::parse(
      "[both]\npos=@Point(139 -3)\n[words]\npos=@Point(a b)\n[size]\npos=@Size(1 2)\n"
      "[old]\nx=1\ny=2\n[twice]\npos=@Point(1 1)\npos=@Point(7 8)\n[with%20space]\npos=@Point(5 6)\n");
  ASSERT_TRUE(items);
  EXPECT_EQ(items->position("both"), (StoredIconPosition{139, -3}));
  EXPECT_EQ(items->position("twice"), (StoredIconPosition{7, 8}));
  EXPECT_EQ(items->position("with space"), (StoredIconPosition{5, 6}));
  EXPECT_FALSE(items->position("words"));
  EXPECT_FALSE(items->position("size"));
  EXPECT_FALSE(items->position("old"));  // pcmanfm's keys mean nothing to pcmanfm-qt
  // Lookups take the file's real name, not the header's spelling, so the escaped form names
  // another file that has no group.
  EXPECT_FALSE(items->position("with%20space"));
}

TEST(PcmanfmQtItemsTest, SettingAPositionKeepsEverythingElse) {
  auto items = PcmanfmQtItems::parse(
      "[a.txt]\npos=@Point(1 2)\nlocked=true\n\n[b%20c.txt]\npos=@Point(5 6)\n");
  ASSERT_TRUE(items);
  items->setPosition("a.txt", {139, 136});
  items->setPosition("b c.txt", {12, 12});
  // A name without a group gets a new one at the end, its header escaped: U+4E2D becomes %U4E2D.
  items->setPosition("\xe4\xb8\xad.txt", {266, 12});
  // No "[*]": that group is pcmanfm's, not pcmanfm-qt's.
  EXPECT_EQ(items->text(),
            "[a.txt]\npos=@Point(139 136)\nlocked=true\n\n[b%20c.txt]\npos=@Point(12 12)\n\n"
            "[%U4E2D.txt]\npos=@Point(266 12)\n");
  const auto again = PcmanfmQtItems::parse(items->text());
  ASSERT_TRUE(again);
  EXPECT_EQ(again->position("\xe4\xb8\xad.txt"), (StoredIconPosition{266, 12}));
}

TEST(PcmanfmQtItemsTest, NamesThatCannotBeGroupsAreRefused) {
  // "General" is where Qt keeps the keys outside any group.
  for (const char* name : {"", "General", "general", "tab\there", "bad\xff"}) {
    EXPECT_FALSE(PcmanfmQtItems::canName(name)) << name;
  }
  // Brackets are fine here, unlike in pcmanfm's file, because escaping takes them out of the
  // header.
  for (const char* name : {"a]b", "*", "General.txt", "\xe4\xb8\xad"}) {
    EXPECT_TRUE(PcmanfmQtItems::canName(name)) << name;
  }
}

TEST(PcmanfmQtSettingsTest, TheDesktopGroupShapesTheGrid) {
  const auto settings = parsePcmanfmQtSettings(
      "[Behavior]\nSingleClick=false\n\n[Desktop]\nDesktopCellMargins=@Size(5 2)\n"
      "DesktopIconSize=64\nFont=\"Noto Sans,10.5,-1,5,75,1,0,0,0,0\"\n"
      "WorkAreaMargins=10, 20, 30, 40\n");
  // The fifth field, 75, reads as bold and the sixth, 1, as italic; the third, -1, means that no
  // pixel size is set and the 10.5 points count.
  EXPECT_EQ(settings.font, (QtFontSpec{"Noto Sans", 10.5, -1, true, true}));
  EXPECT_EQ(settings.iconSize, 64);
  EXPECT_EQ(settings.cellMargins, (Size{5, 2}));
  // The list runs left, top, right, bottom.
  EXPECT_EQ(settings.marginLeft, 10);
  EXPECT_EQ(settings.marginTop, 20);
  EXPECT_EQ(settings.marginRight, 30);
  EXPECT_EQ(settings.marginBottom, 40);
}

TEST(PcmanfmQtSettingsTest, WhatCannotBeReadKeepsTheDefault) {
  const PcmanfmQtDesktopSettings defaults;
  for (const char* text :
       {"", "not settings at all", "[Other]\nDesktopIconSize=64\n",
        "[Desktop]\nDesktopIconSize=0\nFont=\",12\"\nDesktopCellMargins=@Size(3)\n"
        "WorkAreaMargins=1, 2, 3\n",
        "[Desktop]\nDesktopIconSize=4.5\nFont=\"Sans,-1,-1\"\nDesktopCellMargins=@Size(-1 1)\n"
        "WorkAreaMargins=1, 2, 3, x\n"}) {
    // Each value falls back by itself and nothing is reported: an icon size of 0 or 4.5, a font
    // with no family or no size, a negative or incomplete size and a list of three margins all
    // leave the defaults equal.
    EXPECT_EQ(parsePcmanfmQtSettings(text), defaults) << text;
  }
}

TEST(PcmanfmQtSettingsTest, FontSizeInPointsOrPixels) {
  // Points become pixels by dpi / 72 and are rounded: 12 * 100 / 72 = 16.67 gives 17, and 10 * 96
  // / 72 = 13.33 gives 13. A pixel size, where there is one, is taken without regard to the dpi.
  EXPECT_EQ(pixelSizeOf(*parseQtFont("DejaVu Sans,12,-1,5,50,0,0,0,0,0"), 100), 17);
  EXPECT_EQ(pixelSizeOf(*parseQtFont("DejaVu Sans,12,-1,5,50,0,0,0,0,0"), 96), 16);
  EXPECT_EQ(pixelSizeOf(*parseQtFont("DejaVu Sans,-1,20,5,50,0,0,0,0,0"), 96), 20);
  EXPECT_EQ(pixelSizeOf(*parseQtFont("\"Sans\",10"), 96), 13);
}

// The grids pcmanfm-qt 1.2 drew with DejaVu Sans (12 points at 100 dpi: 17 pixels, average
// character 9, line 20), each seen in a screenshot as the distance of the icons of two
// neighbouring cells.
TEST(PcmanfmQtGridTest, CellsAsPcmanfmQtDrawsThem) {
  struct Case {
    double screenHeight;
    FontMeasures font;
    int iconSize;
    Size cell;
  };
  // Widths depend on the font alone: each is 13 times the average character plus 10, so 9 gives
  // 127 and 6 gives 88. Heights depend on the screen as well, because the space left below the
  // last whole row is shared out among the rows. At 900 pixels, 876 remain inside the margins and
  // hold 7 rows of at least 114, which grow to 124.
  const Case cases[] = {
      {900, {9, 20}, 48, {127, 124}},   // 12 points
      {1080, {9, 20}, 48, {127, 116}},
      {768, {9, 20}, 48, {127, 124}},
      {700, {9, 20}, 48, {127, 134}},
      {720, {9, 20}, 48, {127, 116}},
      {740, {9, 20}, 48, {127, 118}},
      {800, {9, 20}, 48, {127, 128}},
      {820, {9, 20}, 48, {127, 132}},
      {940, {9, 20}, 48, {127, 114}},
      {900, {6, 13}, 48, {88, 97}},     // 8 points
      {900, {7, 16}, 48, {101, 108}},   // 10 points
      {1080, {7, 16}, 48, {101, 104}},
      {768, {7, 16}, 48, {101, 106}},
      {900, {10, 22}, 48, {140, 124}},  // 14 points
      {900, {9, 20}, 32, {127, 108}},
      {900, {9, 20}, 64, {127, 146}},
  };
  const PcmanfmQtDesktopSettings defaults;
  for (const auto& c : cases) {
    PcmanfmQtDesktopSettings settings;
    settings.iconSize = c.iconSize;
    const auto grid = pcmanfmQtGrid({{0, 0}, {1440, c.screenHeight}}, settings, c.font);
    ASSERT_TRUE(grid) << c.screenHeight;
    EXPECT_EQ(grid->cellSize, c.cell) << c.screenHeight << " " << c.font.lineSpacing << " "
                                      << c.iconSize;
    EXPECT_EQ(grid->origin, (Point{12, 12}));
    // Only whole cells inside the margins.
    EXPECT_EQ(grid->rows, static_cast<std::int64_t>((c.screenHeight - 24) / c.cell.height));
    // The width inside the margins is 1440 - 24 = 1416, which holds 11 cells of 127.
    EXPECT_EQ(grid->columns, static_cast<std::int64_t>(1416 / c.cell.width));
  }
}

TEST(PcmanfmQtGridTest, TheWorkAreaAndItsMarginsBoundTheGrid) {
  PcmanfmQtDesktopSettings settings;
  settings.marginLeft = 20;
  settings.marginTop = 0;
  const auto grid = pcmanfmQtGrid({{100, 30}, {1340, 846}}, settings, {9, 20});
  ASSERT_TRUE(grid);
  // The left margin adds 20 to the area's 100, and the zero top margin leaves 30 as it is. The
  // right and bottom margins keep their default of 12, hence 1340 - 20 - 12 = 1308 and 846 - 12 =
  // 834.
  EXPECT_EQ(grid->origin, (Point{120, 30}));
  EXPECT_EQ(grid->columns, 10);  // 1308 / 127
  EXPECT_EQ(grid->rows, 7);      // 834 / 114, each row 119
  // Of the 5 pixels a row has to spare over 114, only 4 go into the cell, giving 118 rather than
  // 119.
  EXPECT_EQ(grid->cellSize, (Size{127, 118}));
  // Not one cell fits.
  EXPECT_FALSE(pcmanfmQtGrid({{0, 0}, {130, 900}}, {}, {9, 20}));
  EXPECT_FALSE(pcmanfmQtGrid({{0, 0}, {1440, 100}}, {}, {9, 20}));
}

using host::testing::Events;
using host::testing::FileReadingProcess;
using host::testing::FixedDisplay;

class LxqtSurfaceTest : public ::testing::Test {
 protected:
  LxqtSurfaceTest() {
    for (const char* name : {"a.txt", "with space.txt", "General"}) {
      dir.write(fs::path("Desktop") / name, "x");
    }
    fs::create_directories(desktop() / "folder");
    dir.write("config/pcmanfm-qt/lxqt/settings.conf",
              "[Desktop]\nFont=\"DejaVu Sans,12,-1,5,50,0,0,0,0,0\"\n");
    auto process = std::make_unique<FileReadingProcess>(events, file());
    fake = process.get();
    LxqtFontParts fonts{[] { return std::optional<double>(100); },
                        [this](const FontRequest& request) -> std::optional<FontMeasures> {
                          requests.push_back(request);
                          if (!fontFound) return std::nullopt;
                          return FontMeasures{9, 20};
                        }};
    surface = std::make_unique<MetadataDesktopSurface>(
        lxqtTraits(), lxqtParts(desktop(), dir.path() / "config", "lxqt", std::move(process),
                                std::make_unique<FixedDisplay>(), std::move(fonts)));
  }
  fs::path desktop() const { return dir.path() / "Desktop"; }
  fs::path file() const { return dir.path() / "config/pcmanfm-qt/lxqt/desktop-items-0.conf"; }
  std::string fileText() const {
    return readSmallRegularFile(file(), 1 << 20).value_or("");
  }

  // The surface is declared last and so destroyed first, before the folder, events and requests
  // that its process and font function use.
  tessary::testing::TemporaryDirectory dir;
  Events events;
  FileReadingProcess* fake = nullptr;
  bool fontFound = true;
  std::vector<FontRequest> requests;
  std::unique_ptr<MetadataDesktopSurface> surface;
};

TEST_F(LxqtSurfaceTest, TheScreenHasPcmanfmQtsCells) {
  const auto screens = surface->screens();
  ASSERT_EQ(screens.size(), 1u);
  ASSERT_TRUE(screens[0].cells);
  EXPECT_EQ(screens[0].cells->origin, (Point{12, 12}));
  EXPECT_EQ(screens[0].cells->cellSize, (Size{127, 124}));
  EXPECT_EQ(screens[0].cells->columns, 11);
  EXPECT_EQ(screens[0].cells->rows, 7);
  // The desktop's font at the display's resolution.
  ASSERT_EQ(requests.size(), 1u);
  // The 12 points in settings.conf at the fake's 100 dpi ask for 17 pixels.
  EXPECT_EQ(requests[0], (FontRequest{"DejaVu Sans", 17, false, false}));
  EXPECT_EQ(surface->name(), "lxqt");
}

TEST_F(LxqtSurfaceTest, CellCornersAreStoredWhileTheDesktopIsOff) {
  const std::string a = (desktop() / "a.txt").string();
  const std::string spaced = (desktop() / "with space.txt").string();
  const std::string folder = (desktop() / "folder/").string();
  // Points anywhere in a cell store that cell's corner and read back as its centre.
  surface->setPositions({{a, {1350, 20}}, {spaced, {1300, 250}}, {folder, {5000, 5000}}});
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], "stop");
  EXPECT_EQ(events[1],
            "start with [a.txt]\npos=@Point(1282 12)\n\n[with%20space.txt]\npos=@Point(1282 136)\n"
            "\n[folder]\npos=@Point(1282 756)\n");
  // Half a cell is added to the corner: 1282 + 63.5 and 12 + 62.
  EXPECT_EQ(surface->position(a), (Point{1345.5, 74}));
  EXPECT_EQ(surface->position(spaced), (Point{1345.5, 198}));
  EXPECT_EQ(surface->position(folder), (Point{1345.5, 818}));
}

TEST_F(LxqtSurfaceTest, ANameQtKeepsForItselfIsLeftOut) {
  const std::string general = (desktop() / "General").string();
  // The refused name is first in the list, so this also shows that skipping it does not end the
  // batch.
  surface->setPositions({{general, {100, 100}}, {(desktop() / "a.txt").string(), {100, 100}}});
  EXPECT_EQ(fileText(), "[a.txt]\npos=@Point(12 12)\n");
  EXPECT_EQ(surface->position(general), unplacedPosition);
}

TEST_F(LxqtSurfaceTest, AFileItCannotReadIsLeftAsItIs) {
  const std::string garbage = "[a.txt]\nnot a settings line\n";
  dir.write("config/pcmanfm-qt/lxqt/desktop-items-0.conf", garbage);
  // The file is checked before the process is told to stop, which is why no event may follow.
  EXPECT_THROW(surface->setPositions({{(desktop() / "a.txt").string(), {100, 100}}}),
               FinderDesktopError);
  EXPECT_EQ(fileText(), garbage);
  EXPECT_TRUE(events.empty());
}

TEST_F(LxqtSurfaceTest, WithoutTheFontIconsStandAtTheirPixel) {
  fontFound = false;
  EXPECT_FALSE(surface->screens()[0].cells);
  const std::string a = (desktop() / "a.txt").string();
  surface->setPositions({{a, {1000, 100}}});
  // With the grid known, the same point would read back as the centre of column 7, row 0, at
  // 964.5, 74.
  EXPECT_EQ(surface->position(a), (Point{1000, 100}));
}

TEST(LxqtProfileTest, TheSessionsPcmanfmQtNamesTheProfile) {
  using namespace std::string_literals;
  tessary::testing::TemporaryDirectory proc;
  proc.write("10/cmdline", "pcmanfm\0--profile\0LXDE\0"s);
  proc.write("11/cmdline", "pcmanfm-qt\0--desktop\0--profile=lxqt\0"s);
  const SessionIdentity here{":0", "", "", ""};
  const DesktopSession session{1000, here};
  // Both programs run in one session and one name begins with the other, so the process name has
  // to match as a whole.
  const std::vector<ProcessEntry> processes{{10, 1000, "pcmanfm", here},
                                            {11, 1000, "pcmanfm-qt", here}};
  EXPECT_EQ(pcmanfmProfile(kPcmanfmQtProcessName, processes, session, proc.path()), "lxqt");
  EXPECT_EQ(lxdeProfile(processes, session, proc.path()), "LXDE");
  EXPECT_EQ(lxqtCommands("lxqt").startCommand,
            (std::vector<std::string>{"pcmanfm-qt", "--desktop", "--profile", "lxqt"}));
}

}  // namespace
}  // namespace tessary::host
