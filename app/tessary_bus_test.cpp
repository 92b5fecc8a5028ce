// The bus object through real connections to a private session bus (the tests run under
// dbus-run-session): the object is served on the test's thread over the controller fixture,
// and each caller runs on a thread of its own with a connection of its own.
#include "app/tessary_bus.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <cstdint>
#include <cstdlib>
#include <future>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/testing/controller_fixture.h"
#include "base/file_descriptor.h"

namespace tessary {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr auto kPatience = 60s;  // for anything to happen, on a loaded machine under ASan

BusMethod member(const char* name) { return {kBusName, kBusObjectPath, kBusInterface, name}; }

// The error reply of a call, or its reply; the bus's own failures throw.
template <typename... Args>
std::variant<BusMessage, BusErrorReply> call(SessionBus& bus, const char* name, const char* types,
                                             Args... args) {
  // Auto-start is off so that a test reaches the object served here or fails, and does not start
  // some installed service of the same name.
  BusMessage message = bus.newMethodCall(member(name), BusAutoStart::never);
  busAppend(message, types, args...);
  return bus.callForReply(message, kBusErrorPrefix);
}

// ADD_FAILURE records the failure without leaving the function, which ASSERT could not do here
// because a value has to be returned. The empty error then fails the caller's comparisons as well.
BusErrorReply errorOf(const std::variant<BusMessage, BusErrorReply>& outcome) {
  if (const auto* error = std::get_if<BusErrorReply>(&outcome)) return *error;
  ADD_FAILURE() << "the call succeeded";
  return {};
}

// When nothing is thrown, the result has the kind system. A test that expects another kind, or
// only that the kind is not system, therefore fails on it too.
BusError busErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const BusError& error) {
    return error;
  }
  ADD_FAILURE() << "no BusError";
  return BusError{BusErrorKind::system, 0, {}};
}

// Goes through the standard Properties interface, as any D-Bus client would. Get wraps the value
// in a variant, so the type v and the type inside it are both named when reading.
std::string stringProperty(SessionBus& bus, const char* name) {
  const BusMessage reply = bus.callMethod(
      {kBusName, kBusObjectPath, "org.freedesktop.DBus.Properties", "Get"}, kBusCallTimeout, "ss",
      kBusInterface, name);
  const char* value = nullptr;
  busRead(reply, "v", "s", &value);
  return value;
}

bool boolProperty(SessionBus& bus, const char* name) {
  const BusMessage reply = bus.callMethod(
      {kBusName, kBusObjectPath, "org.freedesktop.DBus.Properties", "Get"}, kBusCallTimeout, "ss",
      kBusInterface, name);
  // sd-bus writes a boolean as an int, so it is read into one and converted afterwards.
  int value = 0;
  busRead(reply, "v", "b", &value);
  return value != 0;
}

std::map<std::string, std::string> settingsProperty(SessionBus& bus) {
  const BusMessage reply = bus.callMethod(
      {kBusName, kBusObjectPath, "org.freedesktop.DBus.Properties", "Get"}, kBusCallTimeout, "ss",
      kBusInterface, "Settings");
  std::map<std::string, std::string> settings;
  // Two layers have to be entered, the variant and then the array inside it. They are not left
  // again because nothing more is read from this message.
  busCheck(sd_bus_message_enter_container(reply.get(), 'v', "a{ss}"));
  busCheck(sd_bus_message_enter_container(reply.get(), 'a', "{ss}"));
  const char* name = nullptr;
  const char* value = nullptr;
  while (busCheck(sd_bus_message_read(reply.get(), "{ss}", &name, &value)) > 0) {
    settings[name] = value;
  }
  return settings;
}

// The PropertiesChanged signals of the object a connection hears: each signal's property
// names, with the value of Arranging where it is one of them.
struct HeardChanges {
  // One inner list for each signal, in order of arrival, so it stays visible which names came
  // together.
  std::vector<std::vector<std::string>> signals;
  std::vector<bool> arranging;

  // Reads the interface name and then the array of changed properties; the list of invalidated
  // names that follows is not read. Returning 0 lets sd-bus go on with other handlers of the
  // message.
  static int onSignal(sd_bus_message* message, void* userdata, sd_bus_error*) {
    auto& heard = *static_cast<HeardChanges*>(userdata);
    const char* interface = nullptr;
    if (sd_bus_message_read(message, "s", &interface) < 0) return 0;
    std::vector<std::string> names;
    sd_bus_message_enter_container(message, 'a', "{sv}");
    // Entering returns 0 at the end of the array and a negative number on failure; both end the
    // loop.
    while (sd_bus_message_enter_container(message, 'e', "sv") > 0) {
      const char* name = nullptr;
      sd_bus_message_read(message, "s", &name);
      names.emplace_back(name);
      if (std::string_view(name) == "Arranging") {
        int value = 0;
        sd_bus_message_read(message, "v", "b", &value);
        heard.arranging.push_back(value != 0);
      } else {
        // The value has to be passed over even though it is not wanted: sd-bus refuses to leave a
        // dictionary entry that was read only in part.
        sd_bus_message_skip(message, "v");
      }
      sd_bus_message_exit_container(message);
    }
    heard.signals.push_back(std::move(names));
    return 0;
  }
};

// Serves the object over the controller fixture on the test's thread.
class TessaryBusTest : public ::testing::Test {
 protected:
  // The chooser is set before start, and start comes before the commands, which take
  // fixture.controller. Requesting the name before serving the object loses no call, since nothing
  // is processed on this connection until serveUntil runs.
  TessaryBusTest() {
    fixture.folderChooser = chooser;
    fixture.start();
    commands = std::make_shared<ControllerCommands>(fixture.controller, chooser, "memory");
    EXPECT_TRUE(server.requestName(kBusName));
    object.emplace(server, commands, fixture.queue, [this] { ++settingsShown; });
  }

  // Runs action with a connection of its own on another thread, serving the object here
  // (and running the main queue) until it returns.
  template <typename Action>
  auto fromCaller(Action action) {
    // The caller needs its own thread because its call blocks until this thread has served it; on
    // one thread both would wait for each other. The launch policy must be async: a deferred task
    // would start only at get(), and wait_for would not report it ready.
    auto result = std::async(std::launch::async, [action]() mutable {
      SessionBus caller = SessionBus::connect();
      return action(caller);
    });
    serveUntil([&] { return result.wait_for(0s) == std::future_status::ready; });
    // Hands over the action's result, or rethrows here what it threw. If serveUntil gave up at its
    // deadline, this still waits for the caller to end.
    return result.get();
  }

  void serveUntil(const std::function<bool()>& done) {
    // Reaching the deadline is not reported here; the test notices it by what it then finds
    // missing.
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      // done usually depends on another thread, which does not wake this poll, so the wait is
      // limited to 10 ms and the condition looked at again.
      pollfd ready{server.fd(), server.events(), 0};
      ::poll(&ready, 1, 10);
      // The bus goes first, so tasks that its handlers post to the queue run in the same round.
      server.processPending();
      fixture.queue->runPending();
    }
  }

  // Brings the controller to where an arrangement succeeds: it refuses without a granted folder
  // and without finderLayoutConfirmed. The commands are called directly, not over the bus. A
  // failing ASSERT leaves only this helper, and the test that called it goes on.
  void grantAndConfirm() {
    fixture.addEntry("a.txt", 100);
    fixture.addEntry("b.txt", 200);
    ASSERT_TRUE(commands->grant(fixture.desktop.string()).ok);
    ASSERT_TRUE(commands->changeSetting("finderLayoutConfirmed", "on").ok);
  }

  // Members are destroyed in reverse order, so object goes first, while the connection, the
  // commands and the fixture it uses still exist. The chooser has to follow the fixture because
  // its initialiser reads it.
  testing::ControllerFixture fixture;
  std::shared_ptr<PresetFolderChooser> chooser =
      std::make_shared<PresetFolderChooser>(fixture.chooser);
  std::shared_ptr<ControllerCommands> commands;
  SessionBus server = SessionBus::connect();
  // Optional so that a test can serve another object in place of this one: emplace destroys the
  // old object first, which frees its path on the bus before the new one is registered.
  std::optional<TessaryBusObject> object;
  // Changed by the handler, which runs on the test's thread inside serveUntil, so it needs no
  // lock.
  int settingsShown = 0;
};

TEST_F(TessaryBusTest, EveryMethodCarriesOutItsCommandAndRepliesAsTheCommandLinePrints) {
  fixture.addEntry("first.txt", 100);
  // A real tab in the name. The arrangement leaves this entry alone, and the note about it shows
  // the tab as a backslash and a t.
  fixture.addEntry("tab\there", 200);
  const std::string desktop = fixture.desktop.string();
  struct Step {
    const char* what;
    std::function<CommandReply(TessaryBusClient&)> call;
    CommandReply expected;
  };
  // The order matters, because all steps share one controller: the first arrange fails for want of
  // a grant, the second for want of the confirmation, and the later list shows what the steps
  // before it stored. A gridSpacing of 50 is not refused but raised to 112.
  const std::vector<Step> steps = {
      {"arrange before the grant", [](auto& c) { return c.arrange(); },
       {false, "请先在设置中授权访问桌面文件夹。"}},
      {"grant", [&](auto& c) { return c.grant(desktop); }, {true, "已授权访问桌面文件夹"}},
      {"arrange unconfirmed", [](auto& c) { return c.arrange(); },
       {false, "请先在设置中确认 Finder 桌面未使用自动排序或分组。"}},
      {"set a setting", [](auto& c) { return c.changeSetting("finderLayoutConfirmed", "yes"); },
       {true, "finderLayoutConfirmed: true"}},
      {"a spacing below its minimum", [](auto& c) { return c.changeSetting("gridSpacing", "50"); },
       {true, "gridSpacing: 112"}},
      {"arrange", [](auto& c) { return c.arrange(); },
       {true, "已按加入日期整理主屏幕桌面",
        {"left where it stands (a control character in its name): " + desktop + "/tab\\there"}}},
      {"restore", [](auto& c) { return c.restore(); }, {true, "已恢复上一次保存的位置"}},
      {"login on", [](auto& c) { return c.setLaunchAtLogin(true); }, {true, "已设置开机自动启动"}},
      {"login off", [](auto& c) { return c.setLaunchAtLogin(false); }, {true, "已取消开机自动启动"}},
      {"pin", [&](auto& c) { return c.pin(desktop + "/first.txt"); },
       {true, R"(pinnedItems: ["first.txt"])"}},
      {"exclude", [](auto& c) { return c.exclude("*.tmp"); }, {true, R"(excludedPatterns: ["*.tmp"])"}},
      {"set a list", [](auto& c) { return c.changeSetting("excludedPatterns", R"(["~$*","*.tmp"])"); },
       {true, R"(excludedPatterns: ["~$*","*.tmp"])"}},
      {"remove an exclusion", [](auto& c) { return c.removeExclusion("~$*"); },
       {true, R"(excludedPatterns: ["*.tmp"])"}},
      {"list", [](auto& c) { return c.listSettings(); },
       {true, "sortKey:               dateAdded\n"
              "flow:                  rightTopDownThenLeft\n"
              "displays:              primary\n"
              "fillGaps:              true\n"
              "automaticallyArrange:  false\n"
              "finderLayoutConfirmed: true\n"
              "arrangeMountedVolumes: true\n"
              "gridSpacing:           112\n"
              "columnSpacing:         130\n"
              "pinnedItems:           [\"first.txt\"]\n"
              "excludedPatterns:      [\"*.tmp\"]"}},
      {"unpin", [&](auto& c) { return c.unpin(desktop + "/first.txt"); }, {true, "pinnedItems: []"}},
      {"show settings", [](auto& c) { return c.showSettings(); }, {true, ""}},
  };
  // Each step opens a new connection and builds a new client, so what carries over between steps
  // is the controller's state alone.
  for (const Step& step : steps) {
    const CommandReply reply = fromCaller([&](SessionBus& bus) {
      TessaryBusClient client(bus, kBusCallTimeout);
      return step.call(client);
    });
    EXPECT_EQ(reply, step.expected) << step.what;
  }
  // One step out of the whole list asks for the window, so a count of 1 also shows that no other
  // command opened it.
  EXPECT_EQ(settingsShown, 1);
  // The status report is the command line's, over the same controller.
  EXPECT_EQ(fromCaller([](SessionBus& bus) { return TessaryBusClient(bus, kBusCallTimeout).status(); }),
            commands->status());
  EXPECT_THAT(commands->status().message, ::testing::StartsWith("backend:  "));
  EXPECT_THAT(commands->status().message, HasSubstr(" memory\n"));
}

TEST_F(TessaryBusTest, CommandsThatFailReplyWithNamedErrorsAndTheCommandLinesText) {
  struct Case {
    const char* member;
    std::string types;
    std::vector<std::string> arguments;
    std::string name;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"Arrange", "", {}, "ArrangeFailed", "请先在设置中授权访问桌面文件夹。"},
      {"GrantFolder", "s", {"Desktop"}, "GrantFailed", "usage: tessary grant ABSOLUTE_PATH"},
      {"GrantFolder", "s", {"/"}, "GrantFailed", "请选择当前用户的 Desktop 文件夹。"},
      {"SetSetting", "ss", {"sortkey", "name"}, "UnknownSetting", "unknown setting 'sortkey'"},
      {"SetSetting", "ss", {"sortKey", "colour"}, "InvalidValue",
       "invalid value 'colour' for sortKey"},
      {"SetSetting", "ss", {"gridSpacing", "wide"}, "InvalidValue",
       "invalid value 'wide' for gridSpacing"},
      {"SetSetting", "ss", {"pinnedItems", R"(["a/b"])"}, "InvalidValue",
       "invalid value '[\"a/b\"]' for pinnedItems"},
      {"Pin", "s", {"/"}, "PinFailed", "no Desktop folder is granted yet"},
      {"Unpin", "s", {"/"}, "UnpinFailed", "no Desktop folder is granted yet"},
      {"Exclude", "s", {"a/*"}, "ExcludeFailed", "usage: tessary exclude PATTERN"},
      {"RemoveExclusion", "s", {"*.tmp"}, "RemoveExclusionFailed", "not excluded: *.tmp"},
  };
  for (const Case& c : cases) {
    const BusErrorReply error = fromCaller([&](SessionBus& bus) {
      // Built by hand rather than through TessaryBusClient, which returns only the text of an
      // error and drops its name.
      BusMessage message = bus.newMethodCall(member(c.member), BusAutoStart::never);
      // Appending one string at a time extends the signature: no argument gives an empty one, two
      // give "ss".
      for (const std::string& argument : c.arguments) busAppend(message, "s", argument.c_str());
      return errorOf(bus.callForReply(message, kBusErrorPrefix));
    });
    // The name is compared in full, since callers act on it, while the text only has to contain
    // the expected part.
    EXPECT_EQ(error.name, std::string(kBusErrorPrefix) + c.name) << c.member;
    EXPECT_THAT(error.message, HasSubstr(c.message)) << c.member;
  }
  // The watcher has no settings window: it says how to stop it.
  object.emplace(server, commands, fixture.queue, nullptr);
  const BusErrorReply noWindow =
      fromCaller([](SessionBus& bus) { return errorOf(call(bus, "ShowSettings", "")); });
  // The object now being served was built with a null showSettings, as the watcher builds it.
  EXPECT_EQ(noWindow.name, std::string(kBusErrorPrefix) + "NoSettingsWindow");
  EXPECT_EQ(noWindow.message, kWatcherHoldsTheDesktop);
}

TEST_F(TessaryBusTest, TheSavedLayoutsAreListedAndRestoredByTheirNumbers) {
  grantAndConfirm();
  ASSERT_TRUE(commands->arrange().ok);  // saves the layout before: nothing placed yet
  ASSERT_TRUE(commands->changeSetting("flow", "leftTopDownThenRight").ok);
  ASSERT_TRUE(commands->arrange().ok);  // saves the queue at the top right
  const std::vector<LayoutHistoryEntry> history = commands->layoutHistory();
  // Each arrangement saved the layout it found before it moved anything, so two arrangements leave
  // two entries.
  ASSERT_EQ(history.size(), 2u);

  struct Listed {
    bool known;
    double time;
    std::uint64_t icons;
  };
  const std::vector<Listed> listed = fromCaller([](SessionBus& bus) {
    // Read here field by field, without the client, so that the values sent on the bus are
    // themselves compared with the history.
    const BusMessage reply = bus.callMethod(member("ListLayouts"), kBusCallTimeout, "");
    std::vector<Listed> layouts;
    busCheck(sd_bus_message_enter_container(reply.get(), 'a', "(bdt)"));
    int known = 0;
    Listed layout{};
    while (busCheck(sd_bus_message_read(reply.get(), "(bdt)", &known, &layout.time,
                                        &layout.icons)) > 0) {
      // The flag is read as an int and stored as a bool; the struct is reused, so each round
      // overwrites all three fields.
      layout.known = known != 0;
      layouts.push_back(layout);
    }
    return layouts;
  });
  ASSERT_EQ(listed.size(), 2u);
  for (std::size_t i = 0; i < listed.size(); ++i) {
    EXPECT_TRUE(listed[i].known);
    EXPECT_EQ(listed[i].time, history[i].time->secondsSince1970);
    EXPECT_EQ(listed[i].icons, history[i].iconCount);
  }
  // The newest entry comes first. It was saved before the second arrangement, when both icons had
  // been placed; the older one dates from before the first, when none had.
  EXPECT_EQ(listed[0].icons, 2u);
  EXPECT_EQ(listed[1].icons, 0u);
  // The client lists them as the command line does here.
  EXPECT_EQ(fromCaller([](SessionBus& bus) { return TessaryBusClient(bus, kBusCallTimeout).listLayouts(); }),
            commands->listLayouts());

  const std::string first = (fixture.desktop / "a.txt").string();
  // Makes sure the icon stands elsewhere first, so that finding it at this point afterwards proves
  // the restore moved it.
  ASSERT_NE(fixture.surface->position(first), (Point{1360, 105}));
  EXPECT_EQ(fromCaller([](SessionBus& bus) { return TessaryBusClient(bus, kBusCallTimeout).restoreLayout(1); }),
            (CommandReply{true, "已恢复上一次保存的位置"}));
  EXPECT_EQ(fixture.surface->position(first), (Point{1360, 105}));  // the queue at the top right

  // A number the history does not hold: a named error, and the desktop is not asked.
  const std::size_t scripts = fixture.engine->scripts.size();
  // With two layouts held, 0 and 3 lie just outside the two ends. The message still counts two
  // after the restore above, so restoring added none.
  for (const std::uint64_t number : {std::uint64_t{0}, std::uint64_t{3}}) {
    const BusErrorReply error = fromCaller(
        [&](SessionBus& bus) { return errorOf(call(bus, "RestoreLayout", "t", number)); });
    EXPECT_EQ(error.name, std::string(kBusErrorPrefix) + "NoSuchLayout");
    EXPECT_EQ(error.message,
              "恢复失败：没有第 " + std::to_string(number) + " 个布局；历史记录共有 2 个");
  }
  EXPECT_EQ(fixture.engine->scripts.size(), scripts);
}

TEST_F(TessaryBusTest, EveryPropertyReadsTheRunningControllersState) {
  struct Read {
    std::string status, granted, backend;
    bool arranging = true, login = false;
    std::map<std::string, std::string> settings;
  };
  // Reads all six properties over one connection, one Get call for each, so the same reading can
  // be made before and after the changes.
  const auto read = [&] {
    return fromCaller([](SessionBus& bus) {
      return Read{stringProperty(bus, "StatusMessage"), stringProperty(bus, "GrantedFolder"),
                  stringProperty(bus, "Backend"), boolProperty(bus, "Arranging"),
                  boolProperty(bus, "LaunchAtLogin"), settingsProperty(bus)};
    });
  };
  const Read fresh = read();
  EXPECT_EQ(fresh.status, "准备就绪");
  EXPECT_EQ(fresh.granted, "");
  EXPECT_EQ(fresh.backend, "memory");
  EXPECT_FALSE(fresh.arranging);
  EXPECT_FALSE(fresh.login);
  // As many entries as ListSettings prints lines; a new setting changes both.
  EXPECT_EQ(fresh.settings.size(), 11u);
  EXPECT_EQ(fresh.settings.at("pinnedItems"), "[]");
  EXPECT_EQ(fresh.settings.at("sortKey"), "dateAdded");
  EXPECT_EQ(fresh.settings.at("flow"), "rightTopDownThenLeft");
  EXPECT_EQ(fresh.settings.at("gridSpacing"), "112");

  grantAndConfirm();
  commands->setLaunchAtLogin(true);
  commands->changeSetting("columnSpacing", "150.5");
  const Read changed = read();
  // The message is still that of the login change, although a setting was changed after it: a
  // stored setting does not touch the status message.
  EXPECT_EQ(changed.status, "已设置开机自动启动");
  EXPECT_EQ(changed.granted, fixture.desktop.string());
  EXPECT_TRUE(changed.login);
  EXPECT_EQ(changed.settings.at("columnSpacing"), "150.5");
  EXPECT_EQ(changed.settings.at("finderLayoutConfirmed"), "true");

  // None can be written.
  const BusError refused = fromCaller([](SessionBus& bus) {
    return busErrorOf([&] {
      bus.callMethod({kBusName, kBusObjectPath, "org.freedesktop.DBus.Properties", "Set"},
                     kBusCallTimeout, "ssv", kBusInterface, "StatusMessage", "s", "forged");
    });
  });
  // busErrorOf returns the kind system when nothing was thrown, so this line fails both if the
  // write was accepted and if the connection broke. The controller's unchanged message confirms
  // the refusal.
  EXPECT_NE(refused.kind, BusErrorKind::system);
  EXPECT_EQ(fixture.controller->statusMessage(), "已设置开机自动启动");
}

TEST_F(TessaryBusTest, ASecondConnectionHearsPropertiesChangedWhenASettingChanges) {
  grantAndConfirm();
  fixture.queue->runPending();  // what the grant changed is told before anyone listens
  // The listener subscribes before anything is changed, then a caller changes a setting and
  // arranges; the listener waits for what it heard.
  std::promise<void> subscribed;
  std::future<void> ready = subscribed.get_future();
  // Set on the caller's thread and read on the listener's, hence atomic.
  std::atomic<bool> changed{false};
  auto listening = std::async(std::launch::async, [&] {
    SessionBus listener = SessionBus::connect();
    HeardChanges heard;
    BusSlot match;
    // This call returns only after the bus daemon has accepted the match, so no signal sent after
    // subscribed is set can be missed. It waits for the daemon alone, not for the object served on
    // the test's thread.
    busCheck(sd_bus_match_signal(listener.get(), match.out(), kBusName, kBusObjectPath,
                                 "org.freedesktop.DBus.Properties", "PropertiesChanged",
                                 &HeardChanges::onSignal, &heard));
    subscribed.set_value();
    // The loop ends when both signals about Arranging have been heard and the caller has its last
    // reply. Waiting for only one of these could stop before the other signals had come.
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline &&
           (heard.arranging.size() < 2 || !changed.load())) {
      listener.processPending();
      // Waits at most 10,000 microseconds, that is 10 ms, because changed is set by another thread
      // and does not wake this connection.
      busCheck(sd_bus_wait(listener.get(), 10'000));
    }
    // What came with the caller's last reply has arrived too by now.
    listener.processPending();
    return heard;
  });
  // Nothing may change before the match is in place, or the listener would miss it.
  serveUntil([&] { return ready.wait_for(0s) == std::future_status::ready; });
  fromCaller([&](SessionBus& bus) {
    TessaryBusClient client(bus, kBusCallTimeout);
    client.changeSetting("gridSpacing", "140");
    client.arrange();
    changed = true;
    return 0;
  });
  serveUntil([&] { return listening.wait_for(0s) == std::future_status::ready; });
  const HeardChanges heard = listening.get();
  // Arranging told as it starts and as it ends; the setting and the message each once, when
  // the main queue runs after they were written (one signal may carry both).
  EXPECT_THAT(heard.arranging, ElementsAre(true, false));
  // Names are counted across all signals, so it does not matter whether Settings and StatusMessage
  // share one. A property told twice would count as 2 and fail.
  std::multiset<std::string> told;
  for (const auto& names : heard.signals) told.insert(names.begin(), names.end());
  EXPECT_EQ(told.count("StatusMessage"), 1u);
  EXPECT_EQ(told.count("Settings"), 1u);
  EXPECT_EQ(told.count("GrantedFolder"), 0u);  // unchanged
}

TEST_F(TessaryBusTest, ACallWithWrongArgumentTypesIsRefusedAndChangesNothing) {
  // Taken before the calls, to compare with after all of them have been refused.
  const AppSettings before = fixture.controller->settings();
  const std::string message = fixture.controller->statusMessage();
  struct Case {
    const char* member;
    std::function<void(const BusMessage&)> append;
  };
  // Covers a wrong type, an argument too few, one too many, and arguments where none is taken. The
  // values would be acceptable if only the types were right, as 150 for gridSpacing, so the
  // refusal rests on the types.
  const std::vector<Case> cases = {
      {"SetSetting", [](const BusMessage& m) { busAppend(m, "si", "gridSpacing", 150); }},
      {"SetSetting", [](const BusMessage& m) { busAppend(m, "s", "gridSpacing"); }},
      {"SetSetting", [](const BusMessage& m) { busAppend(m, "sss", "fillGaps", "off", "x"); }},
      {"GrantFolder", [&](const BusMessage& m) { busAppend(m, "u", 7u); }},
      {"SetLaunchAtLogin", [](const BusMessage& m) { busAppend(m, "s", "true"); }},
      {"Arrange", [](const BusMessage& m) { busAppend(m, "b", 1); }},
      {"ShowSettings", [](const BusMessage& m) { busAppend(m, "s", "now"); }},
      {"RestoreLayout", [](const BusMessage& m) { busAppend(m, "s", "1"); }},
      {"RestoreLayout", [](const BusMessage& m) { busAppend(m, "i", -1); }},
  };
  for (const Case& c : cases) {
    const BusError error = fromCaller([&](SessionBus& bus) {
      return busErrorOf([&] {
        BusMessage call = bus.newMethodCall(member(c.member), BusAutoStart::never);
        c.append(call);
        // This form of call throws on an error reply of whatever name, which busErrorOf then
        // catches.
        bus.call(call);
      });
    });
    EXPECT_EQ(error.kind, BusErrorKind::invalidArguments) << c.member << " " << error.name;
  }
  // No handler may have run: settings, message, folder, login state and window count are all as
  // they were.
  EXPECT_EQ(fixture.controller->settings(), before);
  EXPECT_EQ(fixture.controller->statusMessage(), message);
  EXPECT_FALSE(fixture.controller->desktopURL());
  EXPECT_FALSE(fixture.controller->launchAtLogin());
  EXPECT_EQ(settingsShown, 0);
}

TEST_F(TessaryBusTest, ACallerThatVanishesDuringItsCallHarmsNothing) {
  grantAndConfirm();
  // The caller sends Arrange and closes its connection while the arrangement runs.
  std::promise<void> arranging;
  // The second half of a handshake: arranging tells the caller that the work has begun, gone tells
  // the work that the caller has closed its connection.
  std::promise<void> gone;
  std::future<void> goneSeen = gone.get_future();
  bool once = false;
  // Runs on the test's thread, inside the handler for Arrange, and holds the arrangement there
  // until the caller is gone. The wait has a limit, so a caller that fails cannot hang the test.
  fixture.engine->beforeEach = [&] {
    // The hook is called more than once, and setting a promise a second time would throw; later
    // calls pass straight through.
    if (std::exchange(once, true)) return;
    arranging.set_value();
    goneSeen.wait_for(kPatience);
  };
  auto vanishing = std::async(std::launch::async, [&] {
    std::optional<SessionBus> caller(SessionBus::connect());
    BusMessage message = caller->newMethodCall(member("Arrange"), BusAutoStart::never);
    busCheck(sd_bus_send(caller->get(), message.get(), nullptr));
    // sd_bus_send may only queue the message, and since this thread does not process the
    // connection afterwards, it has to be written out here.
    caller->flush();
    arranging.get_future().wait_for(kPatience);
    // The connection is closed before gone is set, so the arrangement resumes only when its caller
    // no longer exists.
    caller.reset();
    gone.set_value();
  });
  serveUntil([&] { return vanishing.wait_for(0s) == std::future_status::ready; });
  vanishing.get();
  // The arrangement ran to its end and the controller is free again, though nobody was left to
  // take the reply.
  EXPECT_EQ(fixture.controller->statusMessage(), "已按加入日期整理主屏幕桌面");
  EXPECT_FALSE(fixture.controller->isArranging());
  // The next caller is answered as before.
  EXPECT_EQ(fromCaller([](SessionBus& bus) { return TessaryBusClient(bus, kBusCallTimeout).arrange(); }).message,
            "已按加入日期整理主屏幕桌面");
}

// A Unix socket connected to the session bus that never says anything; invalid when the
// bus's address is not a Unix socket path.
FileDescriptor silentSocket() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address == nullptr) return FileDescriptor();
  std::string_view text(address);
  sockaddr_un socketAddress{};
  socketAddress.sun_family = AF_UNIX;
  socklen_t length = sizeof socketAddress;
  constexpr std::string_view kPath = "unix:path=";
  constexpr std::string_view kAbstract = "unix:abstract=";
  std::string_view name;
  bool abstract = false;
  if (text.starts_with(kPath)) {
    name = text.substr(kPath.size());
  } else if (text.starts_with(kAbstract)) {
    name = text.substr(kAbstract.size());
    abstract = true;
  } else {
    return FileDescriptor();
  }
  // An address may carry further keys after a comma: "unix:path=/tmp/bus,guid=1" leaves
  // "/tmp/bus". Without a comma, find returns npos and the whole rest is kept.
  name = name.substr(0, name.find(','));
  // Keeps room for a zero byte before an abstract name or after a path. With the 108 bytes of
  // sun_path on Linux, the longest name accepted has 106.
  if (name.size() + 2 > sizeof socketAddress.sun_path) return FileDescriptor();
  // An abstract name starts after a leading zero byte, which is what marks it as abstract. The
  // structure was zeroed at the start, so that byte and the one that ends a path are already
  // there.
  std::copy(name.begin(), name.end(), socketAddress.sun_path + (abstract ? 1 : 0));
  // Every byte within the length belongs to an abstract name, trailing zeros included, so the
  // length has to be exact. For a path the size of the whole structure will do, since the name
  // ends at its zero byte.
  if (abstract) length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  FileDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.valid() ||
      ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&socketAddress), length) != 0) {
    return FileDescriptor();
  }
  return fd;
}

TEST_F(TessaryBusTest, TwentyIdleConnectionsDelayNoOtherCaller) {
  // Twenty that connected and send nothing, and twenty bus connections that never call.
  std::vector<FileDescriptor> silent;
  for (int i = 0; i < 20; ++i) silent.push_back(silentSocket());
  std::vector<SessionBus> idle;
  for (int i = 0; i < 20; ++i) idle.push_back(SessionBus::connect());
  std::size_t connected = 0;
  // The sockets are counted so that a bus address silentSocket cannot use fails the test, instead
  // of letting it pass with no silent connection at all.
  for (const FileDescriptor& fd : silent) connected += fd.valid() ? 1 : 0;
  EXPECT_EQ(connected, 20u) << "the bus address is not a Unix socket path";
  // Answered at once, as without them: a server that waited on any of them would never reply.
  const CommandReply status = fromCaller([](SessionBus& bus) {
    // The client gets a timeout of 20 seconds, so a server stuck on an idle connection makes the
    // call fail rather than wait on.
    return TessaryBusClient(bus, std::chrono::microseconds(20s)).status();
  });
  EXPECT_TRUE(status.ok);
}

// The second case ends in a line break, which yields an empty last note; an empty text yields an
// empty message and no note.
TEST(RefusalOfErrorMessage, TheFirstLineIsTheMessageAndEachFurtherLineANote) {
  EXPECT_EQ(refusalOfErrorMessage("refused"), (CommandReply{false, "refused"}));
  EXPECT_EQ(refusalOfErrorMessage("refused\nturn it off\n"),
            (CommandReply{false, "refused", {"turn it off", ""}}));
  EXPECT_EQ(refusalOfErrorMessage(""), (CommandReply{false, ""}));
}

TEST_F(TessaryBusTest, ARefusedArrangementBringsItsNotesAlong) {
  fixture.addEntry("a.txt", 100);
  ASSERT_TRUE(commands->grant(fixture.desktop.string()).ok);
  // Served for Nemo, the refusal for want of the confirmation says what Nemo needs.
  commands = std::make_shared<ControllerCommands>(fixture.controller, chooser, "nemo");
  // The new object takes its commands for "nemo" over the same controller; the old one has removed
  // its observer from that controller by then.
  object.emplace(server, commands, fixture.queue, nullptr);
  const CommandReply refused = fromCaller(
      [](SessionBus& bus) { return TessaryBusClient(bus, kBusCallTimeout).arrange(); });
  // The direct call is refused for the same reason, so equality shows that the message and its
  // notes came through the single error text unchanged.
  EXPECT_EQ(refused, commands->arrange());
  // Without this, two replies that both lacked notes would pass the comparison above.
  EXPECT_EQ(refused.notes.size(), 1u);
}

TEST(TessaryBusName, OfStartsAtTheSameMomentOneOwnsTheName) {
  constexpr int kStarts = 8;
  // The threads connect first and then wait for one another, so the requests for the name fall
  // close together instead of being spread out by the time connecting takes.
  std::barrier start(kStarts);
  std::atomic<int> owners{0};
  // Each thread writes only the element with its own index, in a vector that is not resized, so no
  // lock is needed.
  std::vector<std::string> winners(kStarts);
  // The connections live outside the threads. One closed at the end of its thread would release
  // the name, and a later start could then own it as well.
  std::vector<std::optional<SessionBus>> buses(kStarts);
  {
    // A jthread joins in its destructor, so at the end of this block all the starts have finished
    // and the results can be read.
    std::vector<std::jthread> starts;
    for (int i = 0; i < kStarts; ++i) {
      starts.emplace_back([&, i] {
        buses[i].emplace(SessionBus::connect());
        start.arrive_and_wait();
        if (buses[i]->requestName(kBusName)) {
          ++owners;
          winners[i] = buses[i]->uniqueName();
        }
      });
    }
  }
  EXPECT_EQ(owners.load(), 1);
  // Asks the bus daemon who owns the name. The first connection may or may not be the winner; it
  // only puts the question.
  const BusMessage reply = buses[0]->callMethod(
      {"org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner"},
      kBusCallTimeout, "s", kBusName);
  const char* owner = nullptr;
  busRead(reply, "s", &owner);
  EXPECT_THAT(winners, ::testing::Contains(std::string(owner)));
}

// The client's call must not bring the name into being: it fails as noOwner, and the name still
// has no owner afterwards.
TEST(TessaryBusClientTest, WithNobodyOwningTheNameACallFailsAsNoOwnerAndStartsNothing) {
  SessionBus bus = SessionBus::connect();
  const BusError error = busErrorOf([&] { TessaryBusClient(bus, kBusCallTimeout).status(); });
  EXPECT_EQ(error.kind, BusErrorKind::noOwner);
  EXPECT_FALSE(bus.nameHasOwner(kBusName));
}

}  // namespace
}  // namespace tessary
