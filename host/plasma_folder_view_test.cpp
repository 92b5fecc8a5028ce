#include "host/plasma_folder_view.h"

#include <gtest/gtest.h>

namespace tessary::host {
namespace {

TEST(ConfigListTest, SplitsAtUnescapedCommasAndUnescapes) {
  struct Case {
    const char* value;
    std::vector<std::string> items;
  };
  const Case cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a,b", {"a", "b"}},
      {R"(["3"\,"13"])", {R"(["3","13"])"}},
      {R"(a\\,b)", {R"(a\)", "b"}},
      {R"(a\\\,b)", {R"(a\,b)"}},
      {"a,", {"a", ""}},
      {R"(end\)", {R"(end\)"}},
  };
  for (const Case& c : cases) EXPECT_EQ(configListItems(c.value), c.items) << c.value;
  // Writing escapes what reading unescapes.
  for (const Case& c : cases) {
    if (c.items.empty() || std::string(c.value) == R"(end\)") continue;
    EXPECT_EQ(configListItems(configListValue(c.items)), c.items) << c.value;
  }
}

TEST(DesktopItemURLTest, EncodesAsTheFolderViewSpellsItsURLs) {
  // As plasmashell 5.27 stored them for these names.
  EXPECT_EQ(desktopItemURL("a b.txt"), "desktop:/a b.txt");
  EXPECT_EQ(desktopItemURL("pct%41.txt"), "desktop:/pct%2541.txt");
  EXPECT_EQ(desktopItemURL("hash#q?.txt"), "desktop:/hash%23q%3F.txt");
  EXPECT_EQ(desktopItemURL("\xc3\xbc.txt"), "desktop:/\xc3\xbc.txt");
  EXPECT_EQ(desktopItemURL("line\nbreak"), "desktop:/line%0Abreak");
  for (const char* name : {"a b.txt", "pct%41.txt", "hash#q?.txt", "\xc3\xbc.txt", "line\nbreak",
                           "quote\"and'back\\slash"}) {
    EXPECT_EQ(desktopItemName(desktopItemURL(name)), name) << name;
  }
  EXPECT_EQ(desktopItemName("desktop:/caf%C3%A9"), "caf\xc3\xa9");
  for (const char* url : {"file:///home/a", "desktop:/", "desktop:/a/b", "desktop:/a%2Fb",
                          "desktop:/..", "desktop:"}) {
    EXPECT_FALSE(desktopItemName(url)) << url;
  }
}

constexpr const char* kReply =
    R"({"screen":[0,0,1440,900],"available":[0,0,1440,856],"sortMode":"-1",)"
    R"("arrangement":"","alignment":"","iconSize":"","labelWidth":"","textLines":"",)"
    R"("url":"desktop:/","positions":""})";

TEST(FolderViewStateTest, ReadsTheReportWithDefaults) {
  const auto state = parseFolderViewState(kReply);
  ASSERT_TRUE(state);
  EXPECT_EQ(state->screen, (Rect{{0, 0}, {1440, 900}}));
  EXPECT_EQ(state->available, (Rect{{0, 0}, {1440, 856}}));
  EXPECT_EQ(state->sortMode, -1);
  EXPECT_FALSE(state->columnsFirst);
  EXPECT_FALSE(state->rightToLeft);
  EXPECT_EQ(state->iconSize, 64);
  EXPECT_EQ(state->resolution(), "1440x900");
  // Never set, the sort mode is the folder view's default: by name.
  auto unset = nlohmann::json::parse(kReply);
  unset["sortMode"] = "";
  EXPECT_EQ(parseFolderViewState(unset.dump())->sortMode, 0);
  unset.erase("sortMode");
  EXPECT_EQ(parseFolderViewState(unset.dump())->sortMode, 0);
}

TEST(FolderViewStateTest, RefusesMalformedReports) {
  const std::vector<std::pair<const char*, nlohmann::json>> changes = {
      {"screen", nlohmann::json::array({0, 0, 1440})},
      {"screen", nlohmann::json::array({0, 0, 0, 900})},
      {"available", "0,0,1440,856"},
      {"sortMode", "none"},
      {"sortMode", "1x"},
      {"arrangement", "2"},
      {"iconSize", "7"},
      {"textLines", "0"},
      {"positions", 5},
  };
  for (const auto& [key, value] : changes) {
    auto reply = nlohmann::json::parse(kReply);
    reply[key] = value;
    EXPECT_FALSE(parseFolderViewState(reply.dump())) << key << " " << value.dump();
  }
  for (const char* reply : {"", "nodesktop", "[]", "{\"screen\":"}) {
    EXPECT_FALSE(parseFolderViewState(reply)) << reply;
  }
}

TEST(FolderViewPositionsTest, ReadsTheStoredValueOfEachResolution) {
  // As plasmashell reports the value: the list form of one JSON text.
  const std::string raw =
      R"({"1440x900":["2"\,"13"\,"desktop:/a b.txt"\,"0"\,"12"\,"desktop:/notes.txt"\,"1"\,"11"]\,)"
      R"("800x600":["1"\,"7"\,"desktop:/x"\,"0"\,"0"]})";
  const auto document = FolderViewPositionsDocument::read(raw, "1440x900");
  const auto positions = document.at("1440x900");
  ASSERT_TRUE(positions);
  EXPECT_EQ(*positions, (FolderViewPositions{2, 13, {{"desktop:/a b.txt", 0, 12},
                                                     {"desktop:/notes.txt", 1, 11}}}));
  EXPECT_EQ(document.at("800x600")->records.size(), 1u);
  EXPECT_FALSE(document.at("1920x1080"));

  // Changing one resolution keeps the others, and the text reads back the same.
  auto changed = document;
  changed.set("1440x900", {1, 13, {{"desktop:/\xc3\xbc \"q\"", 0, 3}}});
  const auto again =
      FolderViewPositionsDocument::read(configListValue({changed.text()}), "1440x900");
  EXPECT_EQ(again.at("1440x900"),
            (FolderViewPositions{1, 13, {{"desktop:/\xc3\xbc \"q\"", 0, 3}}}));
  EXPECT_EQ(again.at("800x600"), document.at("800x600"));
  for (const unsigned char c : changed.text()) EXPECT_LT(c, 0x80);
}

TEST(FolderViewPositionsTest, OlderAndBrokenValues) {
  // An older folder view kept one resolution's list itself.
  const auto bare = FolderViewPositionsDocument::read("1,13,desktop:/a,0,4", "1440x900");
  EXPECT_EQ(bare.at("1440x900"), (FolderViewPositions{1, 13, {{"desktop:/a", 0, 4}}}));
  // Places the folder view never stores are left out, the other records kept.
  EXPECT_EQ(FolderViewPositionsDocument::read(
                R"({"1440x900":["1"\,"13"\,"desktop:/a"\,"-1"\,"0"\,"desktop:/b"\,"0"\,)"
                R"("-9223372036854775808"\,"desktop:/c"\,"99999999"\,"0"\,"desktop:/d"\,"0"\,"2"]})",
                "1440x900")
                .at("1440x900"),
            (FolderViewPositions{1, 13, {{"desktop:/d", 0, 2}}}));
  for (const char* raw : {"", "{", "1,13,desktop:/\xff,0,4", R"({"1440x900":"x"})", R"({"1440x900":["1"\,"13"\,"a"]})",
                          R"({"1440x900":["1"\,"13"\,"desktop:/a"\,"x"\,"0"]})",
                          R"({"1440x900":[1\,13]})"}) {
    EXPECT_FALSE(FolderViewPositionsDocument::read(raw, "1440x900").at("1440x900")) << raw;
  }
}

FolderViewState stateOf(Rect available, bool columnsFirst = false, bool rightToLeft = false) {
  FolderViewState state;
  state.screen = {{0, 0}, {1440, 900}};
  state.available = available;
  state.columnsFirst = columnsFirst;
  state.rightToLeft = rightToLeft;
  return state;
}

TEST(FolderViewGridTest, CellsAsPlasmaDrawsThem) {
  // Measured on plasmashell 5.27 at 1440x900 with a 44 px bottom panel: 110 x 122 px.
  const auto grid = folderViewGrid(stateOf({{0, 0}, {1440, 856}}));
  ASSERT_TRUE(grid);
  EXPECT_EQ(grid->cells, (CellGrid{{0, 0}, {110, 122}, 13, 7}));
  // A panel at the top moves the grid down; aligned right, the columns end at the right.
  const auto top = folderViewGrid(stateOf({{0, 44}, {1440, 856}}, false, true));
  EXPECT_EQ(top->cells.origin, (Point{1440 - 13 * 110, 44}));
  // A screen left of the primary one does not move the primary's grid.
  auto shifted = stateOf({{-1440, 0}, {1440, 856}});
  shifted.screen.origin = {-1440, 0};
  EXPECT_EQ(folderViewGrid(shifted)->cells.origin, (Point{0, 0}));
  // Other icon sizes, label widths and text lines make other cells: 48 px icons drew in
  // cells of 96 x 107 px on plasmashell 5.27.
  auto large = stateOf({{0, 0}, {1440, 856}});
  large.iconSize = 48;
  EXPECT_EQ(folderViewGrid(large)->cells, (CellGrid{{0, 0}, {96, 107}, 15, 8}));
  auto big = stateOf({{0, 0}, {1440, 856}});
  big.iconSize = 128;
  big.textLines = 3;
  EXPECT_EQ(folderViewGrid(big)->cells, (CellGrid{{0, 0}, {180, 214}, 8, 4}));
  EXPECT_FALSE(folderViewGrid(stateOf({{0, 0}, {50, 856}})));
}

TEST(FolderViewGridTest, StoredPlacesAndCells) {
  // Each case as plasmashell 5.27 drew a stored place with that arrangement and alignment.
  struct Case {
    bool columnsFirst;
    bool rightToLeft;
    std::pair<std::int64_t, std::int64_t> place;  // stripe, place in it
    Cell cell;
  };
  const Case cases[] = {
      {false, false, {1, 12}, {12, 1}},
      {false, true, {1, 0}, {12, 1}},
      {true, false, {12, 1}, {12, 1}},
      {true, true, {0, 1}, {12, 1}},
  };
  for (const Case& c : cases) {
    const auto grid = *folderViewGrid(stateOf({{0, 0}, {1440, 856}}, c.columnsFirst, c.rightToLeft));
    EXPECT_EQ(grid.cellOf(c.place.first, c.place.second), c.cell);
    EXPECT_EQ(grid.placeOf(c.cell), c.place);
    EXPECT_EQ(grid.perStripe(), c.columnsFirst ? 7 : 13);
  }
}

}  // namespace
}  // namespace tessary::host
