// The running instance on the session bus: the tray application (and `tessary watch`) owns
// the name org.tessary.Tessary and serves the object /org/tessary/Tessary with the interface
// org.tessary.Tessary1, which keyboard-shortcut daemons, launchers, scripts (gdbus, busctl)
// and the command line call.
//
//   Arrange() -> (s message, as notes)        the status message; the entries left out
//   Restore() -> (s message)
//   ListLayouts() -> (a(bdt) layouts)         the saved layouts, newest (1) first: whether
//                                             its time is known, the time in seconds since
//                                             1970 (0 when not known), its number of icons
//   RestoreLayout(t number) -> (s message)    restores layout number of that list
//   Status() -> (s report)                    what `tessary status` prints
//   ListSettings() -> (a{ss} settings)        name -> value, as `tessary settings KEY` prints
//   SetSetting(s key, s value) -> (s stored)  the setting's line read back from the store
//   GrantFolder(s path) -> (s message)        an absolute path to the Desktop folder
//   SetLaunchAtLogin(b enabled) -> (s message)
//   Pin(s path) -> (s stored)                 an absolute path to an entry of the Desktop
//   Unpin(s path) -> (s stored)                 folder; the pinnedItems line read back
//   Exclude(s pattern) -> (s stored)          a name pattern ("*.tmp"); the excludedPatterns
//   RemoveExclusion(s pattern) -> (s stored)    line read back
//   ShowSettings()                            opens the settings window
//   properties (read-only, PropertiesChanged when they change): Settings a{ss},
//     StatusMessage s, Arranging b, GrantedFolder s ("" when none), LaunchAtLogin b,
//     Backend s (constant)
//
// A command that did not do what was asked replies with the error
// org.tessary.Tessary1.Error.<Name>, its message what the command line prints: ArrangeFailed,
// RestoreFailed, NoSuchLayout (RestoreLayout of a number the history does not hold),
// GrantFailed, LoginNotChanged, UnknownSetting, InvalidValue, NotStored, NoSettingsWindow,
// PinFailed, UnpinFailed, ExcludeFailed, RemoveExclusionFailed. Arguments of other types
// are refused by the bus library (org.freedesktop.DBus.Error.InvalidArgs) before any
// handler runs.
//
// Main thread: the object, the client and the loop source belong to the thread of the
// connection's main loop.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/controller_commands.h"
#include "app/main_queue.h"
#include "app/run_loop.h"
#include "base/session_bus.h"

namespace tessary {

inline constexpr const char* kBusName = "org.tessary.Tessary";
inline constexpr const char* kBusObjectPath = "/org/tessary/Tessary";
inline constexpr const char* kBusInterface = "org.tessary.Tessary1";
inline constexpr std::string_view kBusErrorPrefix = "org.tessary.Tessary1.Error.";

// What ShowSettings answers where there is no settings window (`tessary watch`).
inline constexpr std::string_view kWatcherHoldsTheDesktop =
    "the command-line watcher (tessary watch) holds the desktop and has no settings window; "
    "stop it with Ctrl-C in its terminal or kill -TERM its process, then start the tray "
    "application again";

// The reply a refusal of Arrange carries in its error message: the first line is the message,
// each further line a note. Pure.
CommandReply refusalOfErrorMessage(std::string_view message);

// The served object. It does not ask for the bus name: the program does that first, to find
// out whether it is the one instance.
class TessaryBusObject {
 public:
  // Serves the object on bus over commands. queue is the main queue that runs the
  // controller (PropertiesChanged is sent from it once a change is written); showSettings
  // opens the settings window, null where there is none: ShowSettings then replies
  // NoSettingsWindow with kWatcherHoldsTheDesktop. Throws BusError.
  TessaryBusObject(SessionBus& bus, std::shared_ptr<ControllerCommands> commands,
                   std::shared_ptr<MainQueue> queue, std::function<void()> showSettings);
  ~TessaryBusObject();
  TessaryBusObject(const TessaryBusObject&) = delete;
  TessaryBusObject& operator=(const TessaryBusObject&) = delete;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// The command line's end: each command called on whoever owns the name now. Nothing is
// started for the name: when nobody owns it, the call throws BusError noOwner and the
// command runs in its own process.
class TessaryBusClient {
 public:
  TessaryBusClient(SessionBus& bus, std::chrono::microseconds timeout)
      : bus_(bus), timeout_(timeout) {}

  // The instance's reply: ok with its message (and notes), or not ok with the message of
  // its error. Each throws BusError when the call itself failed (noOwner: nobody owns the
  // name).
  CommandReply arrange();
  CommandReply restore();
  // The instance's layouts, listed here as layoutHistoryListing lists them.
  CommandReply listLayouts();
  CommandReply restoreLayout(std::size_t number);
  CommandReply status();
  CommandReply listSettings();
  CommandReply querySetting(const std::string& key);
  CommandReply changeSetting(const std::string& key, const std::string& value);
  CommandReply grant(const std::string& path);
  CommandReply setLaunchAtLogin(bool enable);
  CommandReply pin(const std::string& path);
  CommandReply unpin(const std::string& path);
  CommandReply exclude(const std::string& pattern);
  CommandReply removeExclusion(const std::string& pattern);
  CommandReply showSettings();

 private:
  SessionBus& bus_;
  std::chrono::microseconds timeout_;
};

// The connection in a RunLoop: polls its descriptor and dispatches what arrives. A
// connection that broke is no longer polled (the object is gone from the bus then).
class SessionBusSource final : public RunLoopSource {
 public:
  explicit SessionBusSource(SessionBus& bus) : bus_(bus) {}
  int fd() const override;
  short events() const override;
  std::optional<std::chrono::microseconds> timeout() const override;
  void dispatch() noexcept override;

 private:
  SessionBus& bus_;
  bool broken_ = false;
};

}  // namespace tessary
