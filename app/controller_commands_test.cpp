// The controller's commands: the reading of their arguments, and the reply of each outcome,
// over the controller fixture.
#include "app/controller_commands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>

#include "app/testing/controller_fixture.h"
#include "host/backend_choice.h"

namespace tessary {
namespace {

// Each row is parsed on its own and compared as an optional. A refused row throws before the
// assignment, so its result stays empty and equals a row that expects nothing. A mismatch names
// the key and value that caused it.
TEST(ParseSettingChange, ReadsTheKeysStrictly) {
  using Texts = std::vector<std::string>;
  using Value = std::variant<bool, double, SortKey, QueueFlow, DisplayQueues, Texts>;
  struct Case {
    const char* key;
    const char* value;
    // Holds the same variant that a SettingChange carries, so a row checks the kind of the value
    // as well as the value: true for a Boolean key is not equal to 1.0.
    std::optional<Value> expected;  // nothing: refused
  };
  // Four hundred nines are about 1e400, while a double ends near 1.8e308. The text has only
  // digits, yet it must be refused rather than read as infinity. The string has to outlive the
  // table, since its row keeps only the c_str() pointer.
  const std::string longNumber(400, '9');  // beyond a double
  // Booleans are read in any case ("No", "YES"), but the names of flows, orders and displays only
  // exactly. A spacing may have a sign and a bare point at either end, but no exponent, hex or
  // blank. In the first long pinnedItems row "notes.txt" stands twice and is kept once, at its
  // first place.
  const Case cases[] = {
      {"fillGaps", "true", true},         {"fillGaps", "No", false},
      {"fillGaps", "1", true},            {"fillGaps", "off", false},
      {"fillGaps", "2", std::nullopt},    {"fillGaps", "", std::nullopt},
      {"fillGaps", "truex", std::nullopt}, {"arrangeMountedVolumes", "YES", true},
      {"gridSpacing", "150", 150.0},      {"gridSpacing", "+150.5", 150.5},
      {"gridSpacing", "-3", -3.0},        {"gridSpacing", ".5", 0.5},
      {"columnSpacing", "5.", 5.0},       {"gridSpacing", "1e3", std::nullopt},
      {"gridSpacing", "nan", std::nullopt}, {"gridSpacing", "inf", std::nullopt},
      {"gridSpacing", "0x10", std::nullopt}, {"gridSpacing", "1.2.3", std::nullopt},
      {"gridSpacing", " 1", std::nullopt}, {"gridSpacing", "-", std::nullopt},
      {"gridSpacing", longNumber.c_str(), std::nullopt},
      {"flow", "leftBottomRightThenUp", QueueFlow::leftBottomRightThenUp},
      {"flow", "rightTopDownThenLeft", QueueFlow::rightTopDownThenLeft},
      {"flow", "lefttopdownthenright", std::nullopt}, {"flow", "1", std::nullopt},
      {"flow", "", std::nullopt},
      {"sortKey", "dateModified", SortKey::dateModified}, {"sortKey", "name", SortKey::name},
      {"sortKey", "Name", std::nullopt}, {"sortKey", "date", std::nullopt},
      {"displays", "each", DisplayQueues::each}, {"displays", "primary", DisplayQueues::primary},
      {"displays", "Each", std::nullopt}, {"displays", "all", std::nullopt},
      {"pinnedItems", "[]", Texts{}},
      {"pinnedItems", R"([ "notes.txt", "报告", "notes.txt", ".hidden" ])",
       Texts{"notes.txt", "报告", ".hidden"}},
      {"pinnedItems", R"(["a/b"])", std::nullopt}, {"pinnedItems", R"([".."])", std::nullopt},
      {"pinnedItems", R"([""])", std::nullopt},   {"pinnedItems", "notes.txt", std::nullopt},
      {"pinnedItems", R"(["a", 1])", std::nullopt}, {"pinnedItems", "", std::nullopt},
      {"excludedPatterns", R"(["*.tmp","~$*"])", Texts{"*.tmp", "~$*"}},
      {"excludedPatterns", R"(["*/x"])", std::nullopt}, {"excludedPatterns", R"({"a":1})", std::nullopt},
      {"excludedPatterns", R"(["\u0000"])", std::nullopt},
      {"excludedPatterns", R"(["\ud800"])", std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<Value> read;
    try {
      read = parseSettingChange(c.key, c.value).value;
    } catch (SettingChangeError error) {
      // A known key with an unreadable value must be told apart from an unknown key, so the kind
      // of error is checked too and not just that one was thrown.
      EXPECT_EQ(error, SettingChangeError::invalidValue) << c.key << " " << c.value;
    }
    EXPECT_EQ(read, c.expected) << c.key << " " << c.value;
  }
  // Near misses of real keys: wrong case, empty, a trailing blank. The value "1" would be readable
  // for fillGaps and gridSpacing, so there the refusal can only come from the key.
  for (const char* key : {"gridspacing", "sortkey", "Flow", "", "fillGaps "}) {
    try {
      parseSettingChange(key, "1");
      // Reached only when nothing was thrown, which means that the key was wrongly taken.
      ADD_FAILURE() << key;
    } catch (SettingChangeError error) {
      EXPECT_EQ(error, SettingChangeError::unknownKey);
    }
  }
}

// Sets up one controller with a preset folder chooser in front of the fixture's interactive one,
// and the commands over both. The chooser goes into the fixture before start(), and the same
// object is handed to the commands, because grant must leave its path with the very chooser the
// controller asks.
struct CommandsTest : ::testing::Test {
  CommandsTest() {
    fixture.folderChooser = chooser;
    fixture.start();
    commands.emplace(fixture.controller, chooser, "memory");
  }

  // Declared before chooser, whose initializer reads fixture.chooser; members are initialized in
  // the order of declaration.
  testing::ControllerFixture fixture;
  std::shared_ptr<PresetFolderChooser> chooser =
      std::make_shared<PresetFolderChooser>(fixture.chooser);
  // Optional because the commands need the controller, which is handed over only after the
  // constructor's body has called fixture.start().
  std::optional<ControllerCommands> commands;
};

TEST_F(CommandsTest, ARefusalForWantOfTheConfirmationSaysWhatTheDesktopNeeds) {
  fixture.addEntry("a.txt", 100);
  // Without the grant, arrange would be refused for want of access, and the missing confirmation
  // would never be reported.
  ASSERT_TRUE(commands->grant(fixture.desktop.string()).ok);
  // The same commands as served for Nemo, and for the simulated desktop, which needs nothing.
  ControllerCommands nemo(fixture.controller, chooser, "nemo");
  // Both objects share one controller and one chooser, so the backend name alone decides whether
  // the refusal carries the hint as a note.
  ControllerCommands simulated(fixture.controller, chooser, "simulated");
  EXPECT_EQ(nemo.arrange(),
            (CommandReply{false, "请先在设置中确认 Finder 桌面未使用自动排序或分组。",
                          {std::string(host::arrangementHint(host::DesktopBackend::nemo))}}));
  EXPECT_EQ(simulated.arrange(),
            (CommandReply{false, "请先在设置中确认 Finder 桌面未使用自动排序或分组。"}));
  // Another failure is no place for it.
  fixture.screens->list.clear();
  // With the confirmation stored, the next arrangement gets past that refusal and meets the empty
  // screen list, so a hint in its notes would be misplaced.
  ASSERT_TRUE(commands->changeSetting("finderLayoutConfirmed", "on").ok);
  EXPECT_THAT(nemo.arrange().notes, ::testing::IsEmpty());
}

TEST_F(CommandsTest, GrantGivesThePathToTheControllerAndNeverAsksTheInteractiveChooser) {
  // The interactive chooser is primed with another folder. If a grant ever fell through to it,
  // both the outcome and the recorded requests would show it.
  fixture.chooser->answer = URL::fileURL((fixture.home / "elsewhere").string(), true);
  // A relative path is refused with the usage text before the controller is asked. The home folder
  // on the next call is absolute, so it does reach the controller, and the refusal is the
  // controller's own.
  EXPECT_EQ(commands->grant("Desktop"), (CommandReply{false, "usage: tessary grant ABSOLUTE_PATH"}));
  EXPECT_EQ(commands->grant(fixture.home.string()),
            (CommandReply{false, "请选择当前用户的 Desktop 文件夹。"}));
  EXPECT_EQ(commands->grant(fixture.desktop.string()), (CommandReply{true, "已授权访问桌面文件夹"}));
  EXPECT_EQ(fixture.controller->desktopURL(), fixture.desktopURL());
  EXPECT_TRUE(fixture.chooser->requests.empty());
  // Without a preset answer the controller's own command asks the interactive one.
  fixture.controller->authorizeDesktopFolder();
  // One request shows that the paths of the earlier grants did not stay behind in the preset
  // chooser as answers to later questions.
  EXPECT_EQ(fixture.chooser->requests.size(), 1u);
}

TEST_F(CommandsTest, RepliesAreOkOnlyWhenTheRequestTookEffect) {
  // Registration goes through here but does not enable the item, so the controller ends on its
  // "cancelled" text. The reply is judged by that outcome and not by the call having returned.
  fixture.loginItem->approvalRequired = true;  // registered, but not enabled
  EXPECT_EQ(commands->setLaunchAtLogin(true), (CommandReply{false, "已取消开机自动启动"}));
  fixture.loginItem->approvalRequired = false;
  EXPECT_EQ(commands->setLaunchAtLogin(true), (CommandReply{true, "已设置开机自动启动"}));
  // Neither the grant nor the confirmation has been given yet. The message about access shows that
  // the grant is checked first.
  EXPECT_EQ(commands->arrange(), (CommandReply{false, "请先在设置中授权访问桌面文件夹。"}));

  fixture.addEntry("a.txt", 100);
  ASSERT_TRUE(commands->grant(fixture.desktop.string()).ok);
  EXPECT_EQ(commands->changeSetting("finderLayoutConfirmed", "on"),
            (CommandReply{true, "finderLayoutConfirmed: true"}));
  // A request that arrives while an arrangement runs (from a nested event loop) writes no
  // status: it did not arrange.
  std::optional<CommandReply> nested;
  // The hook runs in the middle of the outer arrangement. The check on nested lets it ask just
  // once, however often the engine calls it.
  fixture.engine->beforeEach = [&] {
    if (!nested) nested = commands->arrange();
  };
  // The outer request must still finish and report its own success. This line also fills nested,
  // so it has to come before the check below.
  EXPECT_EQ(commands->arrange(), (CommandReply{true, "已按加入日期整理主屏幕桌面"}));
  EXPECT_EQ(nested, (CommandReply{false, "another arrangement is running"}));
}

TEST_F(CommandsTest, AnArrangementNamesTheEntriesItLeftOutWithinABoundedReply) {
  fixture.addEntry("a.txt", 100);
  fixture.addEntry("tab\there", 200);
  ASSERT_TRUE(commands->grant(fixture.desktop.string()).ok);
  ASSERT_TRUE(commands->changeSetting("finderLayoutConfirmed", "on").ok);
  // The tab in the name is written as a backslash and a "t" in the note, since each note is to
  // stay on one line.
  EXPECT_EQ(commands->arrange(),
            (CommandReply{true, "已按加入日期整理主屏幕桌面",
                              {"left where it stands (a control character in its name): " +
                               fixture.desktop.string() + "/tab\\there"}}));

  // So many that naming each would make a huge reply: the last note counts the rest.
  for (int i = 0; i < 600; ++i) {
    // The newline at the end of each name is what gets it left out. A note takes over 90 bytes
    // even without the folder's path, so 600 of them pass 54,000 bytes against a limit of 16,384.
    fixture.addEntry("a long name to be left out, number " + std::to_string(i) + "\n", 300 + i);
  }
  const CommandReply response = commands->arrange();
  EXPECT_TRUE(response.ok);
  ASSERT_GT(response.notes.size(), 2u);
  // Fewer notes than left-out entries proves that some were counted instead of named.
  EXPECT_LT(response.notes.size(), 601u);
  EXPECT_THAT(response.notes.back(), ::testing::MatchesRegex("and [0-9]+ more entries left where "
                                                             "they stand \\(the log names each\\)"));
  std::size_t more = 0;
  ASSERT_EQ(std::sscanf(response.notes.back().c_str(), "and %zu more", &more), 1);
  // 600 new entries and the earlier one with the tab make 601. All notes but the last name one
  // entry each, and the last counts the others, so no entry may be lost or counted twice.
  EXPECT_EQ(response.notes.size() - 1 + more, 601u);
  std::size_t bytes = 0;
  for (const std::string& note : response.notes) bytes += note.size();
  // The limit covers the notes that name entries. The extra 100 bytes leave room for the closing
  // count, which is some 63 characters long.
  EXPECT_LE(bytes, kMaxReplyNotesBytes + 100);
}

TEST_F(CommandsTest, SettingsGoThroughTheSettersAndRefuseWhatCannotBeRead) {
  // The setter does not store 50 but 112, and the reply gives what was read back. An echo of the
  // typed value would fail here.
  EXPECT_EQ(commands->changeSetting("gridSpacing", "50"), (CommandReply{true, "gridSpacing: 112"}));
  EXPECT_EQ(commands->changeSetting("columnSpacing", "150.25"),
            (CommandReply{true, "columnSpacing: 150.25"}));
  EXPECT_EQ(commands->changeSetting("flow", "rightBottomLeftThenUp"),
            (CommandReply{true, "flow: rightBottomLeftThenUp"}));
  // Looks at the preference itself: a flow is stored under its name, the same text that the
  // command line takes.
  EXPECT_EQ(fixture.preferences->stringForKey("flow"), "rightBottomLeftThenUp");
  EXPECT_EQ(commands->changeSetting("sortKey", "kind"), (CommandReply{true, "sortKey: kind"}));
  // Taken after the accepted changes, so that the comparison below shows that none of the refused
  // ones altered anything.
  const AppSettings before = fixture.controller->settings();
  EXPECT_FALSE(commands->changeSetting("flow", "sideways").ok);
  EXPECT_FALSE(commands->changeSetting("gridSpacing", "abc").ok);
  EXPECT_FALSE(commands->changeSetting("noSuchKey", "1").ok);
  EXPECT_FALSE(commands->querySetting("gridspacing").ok);
  // A value of the other kind than its key takes.
  EXPECT_FALSE(commands->changeSetting(SettingChange{SettingKey::gridSpacing, true}).ok);
  // This overload gets a value already built and skips the parser, so it must itself check that
  // the variant holds the kind its key takes.
  EXPECT_FALSE(commands->changeSetting(SettingChange{SettingKey::fillGaps, 3.0}).ok);
  EXPECT_FALSE(commands->changeSetting(SettingChange{SettingKey::flow, false}).ok);
  EXPECT_FALSE(commands->changeSetting("sortKey", "colour").ok);
  // Both are enumerations, but they are separate alternatives of the variant, so a flow must not
  // pass for an order.
  EXPECT_FALSE(commands->changeSetting(SettingChange{SettingKey::sortKey, QueueFlow::rightTopDownThenLeft}).ok);
  EXPECT_EQ(fixture.controller->settings(), before);
  // A query replies with the bare value, whereas a change replies with the whole "KEY: value"
  // line.
  EXPECT_EQ(commands->querySetting("columnSpacing"), (CommandReply{true, "150.25"}));
  EXPECT_EQ(commands->querySetting("fillGaps"), (CommandReply{true, "true"}));
}

TEST_F(CommandsTest, PinAndUnpinKeepTheNamesOfDesktopFolderEntries) {
  const std::string desktop = fixture.desktop.string();
  EXPECT_FALSE(commands->pin(desktop + "/a.txt").ok) << "no folder granted yet";
  fixture.addEntry("a.txt", 100);
  fixture.addEntry("报告 \"final\"", 200);
  std::filesystem::create_directory(fixture.desktop / "Folder");
  ASSERT_TRUE(commands->grant(desktop).ok);

  EXPECT_EQ(commands->pin(desktop + "/a.txt"), (CommandReply{true, R"(pinnedItems: ["a.txt"])"}));
  // Paths are compared by the entry they lead to and not by their spelling: "/./" here and the
  // trailing slash below yield the plain names. Pinning an entry again is ok and leaves the list
  // as it was.
  EXPECT_EQ(commands->pin(desktop + "/./a.txt"), (CommandReply{true, R"(pinnedItems: ["a.txt"])"}))
      << "pinned once";
  EXPECT_EQ(commands->pin(desktop + "/Folder/"),
            (CommandReply{true, R"(pinnedItems: ["a.txt","Folder"])"}));
  // Reached through a link to the home: the same entry.
  std::filesystem::create_directory_symlink(fixture.home, fixture.root / "link to home");
  EXPECT_EQ(commands->pin((fixture.root / "link to home/Desktop/报告 \"final\"").string()),
            (CommandReply{true, R"(pinnedItems: ["a.txt","Folder","报告 \"final\""])"}));
  // The list is stored as one compact JSON text in the order of pinning, with the quotes inside a
  // name escaped.
  EXPECT_EQ(fixture.preferences->stringForKey("pinnedItems"), R"(["a.txt","Folder","报告 \"final\""])");

  const AppSettings before = fixture.controller->settings();
  // In turn: the folder itself, something deeper than its own entries, a pinned name in another
  // folder, a relative path and an entry that does not exist.
  for (const std::string& refused :
       {desktop, desktop + "/Folder/inner", fixture.home.string() + "/a.txt", std::string("a.txt"),
        desktop + "/missing.txt"}) {
    const CommandReply reply = commands->pin(refused);
    EXPECT_FALSE(reply.ok) << refused;
    EXPECT_THAT(reply.message, ::testing::HasSubstr("Desktop folder")) << refused;
  }
  EXPECT_EQ(commands->pin(fixture.home.string() + "/a.txt").message,
            fixture.home.string() + "/a.txt is not an entry of the Desktop folder " + desktop +
                " (only the folder's own entries stand on the desktop)");
  // The file is really created, so the refusal cannot be for a missing entry. The byte 0xFF occurs
  // in no UTF-8 text, and the list is kept as JSON.
  std::ofstream(fixture.desktop / "\xff").put('x');
  EXPECT_EQ(commands->pin(desktop + "/\xff"),
            (CommandReply{false, "cannot pin " + desktop + "/\xff: its name is not UTF-8"}));
  EXPECT_EQ(fixture.controller->settings(), before);

  // An entry that is gone can still be unpinned.
  std::filesystem::remove(fixture.desktop / "a.txt");
  // Unlike pin, unpin must not ask for the entry to exist, or the name of a deleted file could not
  // be taken off by its path.
  EXPECT_EQ(commands->unpin(desktop + "/a.txt"),
            (CommandReply{true, R"(pinnedItems: ["Folder","报告 \"final\""])"}));
  EXPECT_EQ(commands->unpin(desktop + "/a.txt"), (CommandReply{false, "not pinned: a.txt"}));
  // "Folder" is still pinned, but this path leads to the home folder, so a matching name alone is
  // not enough.
  EXPECT_FALSE(commands->unpin(fixture.home.string() + "/Folder").ok);
}

TEST_F(CommandsTest, ExcludeAddsAndRemovesNamePatterns) {
  EXPECT_EQ(commands->exclude("*.tmp"), (CommandReply{true, R"(excludedPatterns: ["*.tmp"])"}));
  EXPECT_EQ(commands->exclude("*.tmp"), (CommandReply{true, R"(excludedPatterns: ["*.tmp"])"}));
  EXPECT_EQ(commands->exclude("~$*"), (CommandReply{true, R"(excludedPatterns: ["*.tmp","~$*"])"}));
  // An empty pattern, one with a slash and one that is not UTF-8.
  for (const char* refused : {"", "a/*", "\xff*"}) {
    EXPECT_FALSE(commands->exclude(refused).ok) << refused;
  }
  EXPECT_EQ(commands->removeExclusion("*.tmp"), (CommandReply{true, R"(excludedPatterns: ["~$*"])"}));
  // Adding twice is ok, as the wanted state already holds, but removing something absent is
  // reported as a failure.
  EXPECT_EQ(commands->removeExclusion("*.tmp"), (CommandReply{false, "not excluded: *.tmp"}));
  EXPECT_EQ(fixture.controller->settings().excludedPatterns, std::vector<std::string>{"~$*"});
  EXPECT_EQ(commands->changeSetting("excludedPatterns", "[]"),
            (CommandReply{true, "excludedPatterns: []"}));
  // The value is of the right kind but its text is no pinnable name, so the contents need checking
  // on this path too, not only in the parser.
  EXPECT_FALSE(commands->changeSetting(SettingChange{SettingKey::pinnedItems, std::vector<std::string>{"a/b"}}).ok);
  EXPECT_FALSE(commands->changeSetting(SettingChange{SettingKey::excludedPatterns, true}).ok);
}

TEST(AlignedLines, EveryValueStartsInOneColumn) {
  // "status message" has 14 characters, so with its colon and one space the values start after 16.
  // "flow:" is therefore padded with 11 spaces, which stay even though its value is empty.
  EXPECT_EQ(alignedLines({{"backend", "nemo"}, {"status message", "准备就绪"}, {"flow", ""}}),
            "backend:        nemo\n"
            "status message: 准备就绪\n"
            "flow:           ");
  EXPECT_EQ(alignedLines({}), "");
  EXPECT_EQ(alignedLines({{"a", "b: c"}}), "a: b: c");
}

TEST(LayoutHistoryListing, OneLineALayoutNewestFirst) {
  EXPECT_EQ(layoutHistoryListing({}), "no saved layouts");
  // The second time lies 59.5 seconds before the first and is printed in whole seconds. One icon
  // takes the singular, and a layout without a time still keeps its number, so restore N can name
  // it.
  EXPECT_EQ(layoutHistoryListing({{Date{1'766'000'000}, 12}, {Date{1'765'999'940.5}, 1},
                                  {std::nullopt, 0}}),
            "1  2025-12-17 19:33:20 UTC  12 icons\n"
            "2  2025-12-17 19:32:20 UTC  1 icon\n"
            "3  (time not known)  0 icons");
}

TEST_F(CommandsTest, TheStatusReportAlignsItsValues) {
  const std::string report = commands->status().message;
  // The longest names, such as finderLayoutConfirmed, have 21 characters, so values start after
  // 23. The newline at the front of the next patterns ties each to the start of a line, and the
  // last check shows that no newline follows the final setting.
  EXPECT_THAT(report, ::testing::StartsWith("backend:               memory\n"));
  EXPECT_THAT(report, ::testing::HasSubstr("\nstatus message:        准备就绪\n"));
  EXPECT_THAT(report, ::testing::HasSubstr("\ncolumnSpacing:         130\n"));
  EXPECT_THAT(report, ::testing::EndsWith("\nexcludedPatterns:      []"));
}

}  // namespace
}  // namespace tessary
