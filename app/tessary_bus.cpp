// The bus object's vtable and handlers, the client's calls and the RunLoop source. Texts
// sent on the bus are UTF-8 (a path that is not is sent with U+FFFD in place of its bad
// bytes); no exception leaves a handler called by sd-bus.
#include "app/tessary_bus.h"

#include <cerrno>
#include <algorithm>
#include <cstdint>
#include <exception>
#include <utility>
#include <vector>

#include "base/utf8.h"

namespace tessary {
namespace {

// What the properties held when PropertiesChanged was last sent (or the object started).
struct PropertyValues {
  // The settings are kept as one listing text, so a single string comparison finds a change in
  // what the listing shows.
  std::string settings;
  std::string statusMessage;
  // Empty while no folder is granted, so a first grant shows up as a difference from the empty
  // string.
  std::string grantedFolder;
  bool launchAtLogin = false;
  bool operator==(const PropertyValues&) const = default;
};

// D-Bus admits only valid UTF-8 in a string, while a file name on disk may hold other bytes. Texts
// that can carry a path, such as messages and notes, pass through here before they are appended.
std::string busText(std::string_view text) { return withInvalidUtf8Replaced(text); }

}  // namespace

// Held apart from TessaryBusObject in a shared_ptr for two reasons: sd-bus and the controller's
// observer keep its raw address, so it must not move, and a task waiting in the main queue holds a
// weak_ptr by which it can tell that the object is gone.
struct TessaryBusObject::State {
  State(SessionBus& bus, std::shared_ptr<ControllerCommands> commands,
        std::shared_ptr<MainQueue> queue, std::function<void()> showSettings)
      : bus(bus),
        commands(std::move(commands)),
        queue(std::move(queue)),
        showSettings(std::move(showSettings)) {}

  // Not owned: the connection must outlive this State, because releasing the slot withdraws the
  // object from it.
  SessionBus& bus;
  std::shared_ptr<ControllerCommands> commands;
  std::shared_ptr<MainQueue> queue;
  std::function<void()> showSettings;
  TessaryController::ObserverId observer = 0;
  // The registration with sd-bus. While it is held, sd-bus may call the handlers below with this
  // State as their userdata.
  BusSlot slot;
  // The value Arranging reads while PropertiesChanged is sent before the controller's write.
  std::optional<bool> arrangingAbout;
  // True from the posting of a sendChanges task until that task runs, so several changes made in
  // between share one task.
  bool sendPosted = false;
  // The baseline sendChanges compares with; the constructor fills it before the observer is added.
  PropertyValues sent;

  TessaryController& controller() const { return commands->controller(); }

  // Takes a snapshot of the four values that are compared after a write. Arranging is not among
  // them because willChange announces it by itself.
  PropertyValues values() const {
    const TessaryController& c = controller();
    return PropertyValues{
        settingsListing(c.settings()), c.statusMessage(),
        c.desktopURL() ? c.desktopURL()->path() : std::string(), c.launchAtLogin()};
  }

  // A value set by willChange wins over the controller's. When an arrangement is about to start,
  // the controller still says false, arrangingAbout holds true, and the signal therefore carries
  // true.
  bool arranging() const { return arrangingAbout.value_or(controller().isArranging()); }

  // The signal's values come from the property getters while it is being sent, so whatever the
  // getters read must already hold the new values when this is called.
  void emit(const std::vector<const char*>& names) {
    // A posted check can find no difference, for instance when a value was changed and then
    // changed back; no signal is sent then.
    if (names.empty()) return;
    try {
      bus.emitPropertiesChanged(kBusObjectPath, kBusInterface, names);
    } catch (const BusError&) {
      // A broken connection tells no one; the values stay readable for the next one.
    }
  }

  // Before the controller writes: Arranging is told at once (an arrangement holds the main
  // thread until it ends), the others once the write is done.
  void willChange(ObservedProperty property, const std::weak_ptr<State>& self) {
    if (property == ObservedProperty::arranging) {
      // The observer is called before the write, so the value to come is the opposite of the
      // present one. This relies on the controller announcing arranging only when the write flips
      // it.
      arrangingAbout = !controller().isArranging();
      emit({"Arranging"});
      // Cleared as soon as the signal has been built, so that later reads follow the controller
      // again. emit swallows a BusError, so a broken connection does not skip this.
      arrangingAbout.reset();
      return;
    }
    // One waiting task is enough, whichever property changes next, because sendChanges compares
    // all four values and not only the one announced.
    if (sendPosted) return;
    sendPosted = true;
    // Posting puts the comparison after the controller's write. The queue may still hold the task
    // when the object is destroyed; the weak_ptr then yields nothing and the task ends.
    queue->post([self] {
      if (const std::shared_ptr<State> state = self.lock()) state->sendChanges();
    });
  }

  void sendChanges() {
    // Cleared before the values are read, so a change announced from here on posts a task of its
    // own, and an exception below cannot leave the flag stuck at true.
    sendPosted = false;
    const PropertyValues now = values();
    std::vector<const char*> names;
    // Only what differs is named. If gridSpacing went from 112 to 140 and a new status message was
    // set before the task ran, names is Settings and StatusMessage, sent in one signal.
    if (now.settings != sent.settings) names.push_back("Settings");
    if (now.statusMessage != sent.statusMessage) names.push_back("StatusMessage");
    if (now.grantedFolder != sent.grantedFolder) names.push_back("GrantedFolder");
    if (now.launchAtLogin != sent.launchAtLogin) names.push_back("LaunchAtLogin");
    // The baseline moves on before the sending and regardless of its outcome: a signal lost to a
    // broken connection is not sent again with the next change.
    sent = now;
    emit(names);
  }
};

namespace {

using State = TessaryBusObject::State;

// For example "ArrangeFailed" becomes "org.tessary.Tessary1.Error.ArrangeFailed". callInstance
// gives the same prefix to callForReply, which is how the client tells a command's refusal from a
// failure of the bus.
std::string errorName(std::string_view name) { return std::string(kBusErrorPrefix) + std::string(name); }

// sd_bus_error_set copies both strings, so the temporaries may end with this statement, and it
// returns a negative number. A handler that returns this number makes sd-bus send the filled error
// as its reply.
int fail(sd_bus_error* error, std::string_view name, const std::string& message) {
  return sd_bus_error_set(error, errorName(name).c_str(), busText(message).c_str());
}

// Turns a command's outcome into exactly one answer: the named error when it was refused,
// otherwise a reply of one string. Notes are not sent by this function; arrange, which has them to
// send, builds its own reply.
int replyText(sd_bus_message* call, const CommandReply& reply, std::string_view errorKind,
              sd_bus_error* error) {
  if (!reply.ok) return fail(error, errorKind, reply.message);
  return sd_bus_reply_method_return(call, "s", busText(reply.message).c_str());
}

// The handler's return, or the negative errno of what it threw: sd-bus replies with an
// error then.
template <typename Handler>
int guarded(Handler&& handler) noexcept {
  // sd-bus is a C library, and an exception must not unwind through its frames.
  try {
    return handler();
  } catch (const BusError& error) {
    // A return of 0 would count as success, so a BusError that carries no errno becomes EIO.
    return -(error.code != 0 ? error.code : EIO);
  } catch (...) {
    return -ENOMEM;
  }
}

// userdata is the address the constructor gave to addObject. The vtable adds no offset to it, so
// the cast holds for methods and properties alike.
State& stateOf(void* userdata) { return *static_cast<State*>(userdata); }

// The arrangement runs inside the handler, so the reply leaves only when it has ended, and the
// connection serves no other call until then.
int arrange(sd_bus_message* call, void* userdata, sd_bus_error* error) {
  return guarded([&] {
    const CommandReply reply = stateOf(userdata).commands->arrange();
    if (!reply.ok) {
      // What else to know (what this desktop needs) follows the message, a line each.
      std::string message = reply.message;
      // A D-Bus error is read back here as one text, so the notes are folded into it: message
      // "refused" with the note "turn it off" goes out as "refused\nturn it off".
      // refusalOfErrorMessage splits it again at the line breaks, so a note that held one would
      // come back as two.
      for (const std::string& note : reply.notes) message += "\n" + note;
      return fail(error, "ArrangeFailed", message);
    }
    BusMessage message;
    // The number of notes is known only at run time, so the reply is built piece by piece, with
    // the array opened and closed around its elements.
    busCheck(sd_bus_message_new_method_return(call, message.out()));
    busAppend(message, "s", busText(reply.message).c_str());
    busCheck(sd_bus_message_open_container(message.get(), 'a', "s"));
    for (const std::string& note : reply.notes) busAppend(message, "s", busText(note).c_str());
    busCheck(sd_bus_message_close_container(message.get()));
    // With no bus given, sd_bus_send uses the connection the message belongs to, which is the
    // caller's since the reply was made from the call.
    return sd_bus_send(nullptr, message.get(), nullptr);
  });
}

int restore(sd_bus_message* call, void* userdata, sd_bus_error* error) {
  return guarded([&] {
    return replyText(call, stateOf(userdata).commands->restore(), "RestoreFailed", error);
  });
}

// An empty history is not an error: the array is opened and closed with nothing in it.
int listLayouts(sd_bus_message* call, void* userdata, sd_bus_error*) {
  return guarded([&] {
    BusMessage message;
    busCheck(sd_bus_message_new_method_return(call, message.out()));
    busCheck(sd_bus_message_open_container(message.get(), 'a', "(bdt)"));
    for (const LayoutHistoryEntry& entry : stateOf(userdata).commands->layoutHistory()) {
      // The values pass through C variable arguments, which are not converted to the signature: b
      // is read as an int and t as 64 bits, hence the casts. An entry of 3 icons without a time
      // goes out as (false, 0.0, 3); the flag is needed because 0.0 is also a valid time.
      busAppend(message, "(bdt)", static_cast<int>(entry.time.has_value()),
                entry.time ? entry.time->secondsSince1970 : 0.0,
                static_cast<std::uint64_t>(entry.iconCount));
    }
    busCheck(sd_bus_message_close_container(message.get()));
    return sd_bus_send(nullptr, message.get(), nullptr);
  });
}

int restoreLayout(sd_bus_message* call, void* userdata, sd_bus_error* error) {
  return guarded([&] {
    std::uint64_t number = 0;
    busCheck(sd_bus_message_read(call, "t", &number));
    ControllerCommands& commands = *stateOf(userdata).commands;
    // The main thread runs both: the history cannot change between them.
    const std::size_t held = commands.layoutHistory().size();
    // Numbers count from 1: with two layouts held, 1 and 2 are in the history, 0 and 3 are not.
    // This only chooses the error's name; the command is called in either case, and its refusal
    // supplies the text.
    const bool inHistory = number >= 1 && number <= held;
    return replyText(call, commands.restoreLayout(static_cast<std::size_t>(number)),
                     inHistory ? "RestoreFailed" : "NoSuchLayout", error);
  });
}

int status(sd_bus_message* call, void* userdata, sd_bus_error* error) {
  return guarded(
      [&] { return replyText(call, stateOf(userdata).commands->status(), "Failed", error); });
}

// Shared by ListSettings and the Settings property, so both give the same entries in the same
// order. It throws BusError on failure and must therefore run inside guarded.
int appendSettings(sd_bus_message* message, const AppSettings& settings) {
  busCheck(sd_bus_message_open_container(message, 'a', "{ss}"));
  for (const SettingText& setting : settingTexts(settings)) {
    const std::string name(setting.name);
    busCheck(sd_bus_message_append(message, "{ss}", name.c_str(), setting.value.c_str()));
  }
  return busCheck(sd_bus_message_close_container(message));
}

int listSettings(sd_bus_message* call, void* userdata, sd_bus_error*) {
  return guarded([&] {
    BusMessage message;
    busCheck(sd_bus_message_new_method_return(call, message.out()));
    appendSettings(message.get(), stateOf(userdata).controller().settings());
    return sd_bus_send(nullptr, message.get(), nullptr);
  });
}

int setSetting(sd_bus_message* call, void* userdata, sd_bus_error* error) {
  return guarded([&] {
    const char* key = nullptr;
    const char* value = nullptr;
    // The two pointers lead into the call message and stay valid while it does, which covers the
    // whole handler.
    busCheck(sd_bus_message_read(call, "ss", &key, &value));
    SettingChange change;
    // The refusal is caught here because guarded would report it as -ENOMEM. An unknown key and a
    // bad value get different names, so a caller can tell them apart without reading the text.
    try {
      change = parseSettingChange(key, value);
    } catch (SettingChangeError refused) {
      return fail(error,
                  refused == SettingChangeError::unknownKey ? "UnknownSetting" : "InvalidValue",
                  describeSettingChangeError(refused, key, value));
    }
    return replyText(call, stateOf(userdata).commands->changeSetting(change), "NotStored", error);
  });
}

int grantFolder(sd_bus_message* call, void* userdata, sd_bus_error* error) {
  return guarded([&] {
    const char* path = nullptr;
    busCheck(sd_bus_message_read(call, "s", &path));
    return replyText(call, stateOf(userdata).commands->grant(path), "GrantFailed", error);
  });
}

int setLaunchAtLogin(sd_bus_message* call, void* userdata, sd_bus_error* error) {
  return guarded([&] {
    // sd-bus stores a boolean as an int. Reading into a bool would write past it.
    int enabled = 0;
    busCheck(sd_bus_message_read(call, "b", &enabled));
    return replyText(call, stateOf(userdata).commands->setLaunchAtLogin(enabled != 0),
                     "LoginNotChanged", error);
  });
}

// A method of one text argument, carried out by one of the commands.
template <CommandReply (ControllerCommands::*command)(const std::string&)>
int textCommand(sd_bus_message* call, void* userdata, sd_bus_error* error,
                std::string_view errorKind) {
  return guarded([&] {
    const char* text = nullptr;
    busCheck(sd_bus_message_read(call, "s", &text));
    // The member pointer is a template argument, so each command gets its own instance. The outer
    // parentheses are needed because a call binds tighter than the .* operator.
    return replyText(call, (*stateOf(userdata).commands.*command)(text), errorKind, error);
  });
}

// The vtable needs a function with sd-bus's handler signature, which has no place for an error
// name; this wrapper and the three after it supply that name.
int pin(sd_bus_message* call, void* userdata, sd_bus_error* error) {
  return textCommand<&ControllerCommands::pin>(call, userdata, error, "PinFailed");
}
int unpin(sd_bus_message* call, void* userdata, sd_bus_error* error) {
  return textCommand<&ControllerCommands::unpin>(call, userdata, error, "UnpinFailed");
}
int exclude(sd_bus_message* call, void* userdata, sd_bus_error* error) {
  return textCommand<&ControllerCommands::exclude>(call, userdata, error, "ExcludeFailed");
}
int removeExclusion(sd_bus_message* call, void* userdata, sd_bus_error* error) {
  return textCommand<&ControllerCommands::removeExclusion>(call, userdata, error,
                                                           "RemoveExclusionFailed");
}

int showSettings(sd_bus_message* call, void* userdata, sd_bus_error* error) {
  return guarded([&] {
    State& state = stateOf(userdata);
    // Checked first because calling an empty std::function throws, and guarded would turn that
    // into a memory error with no hint about the watcher.
    if (!state.showSettings) {
      return fail(error, "NoSettingsWindow", std::string(kWatcherHoldsTheDesktop));
    }
    state.showSettings();
    return sd_bus_reply_method_return(call, "");
  });
}

using Getter = int (*)(sd_bus_message* reply, const State& state);

// Gives a getter the signature sd-bus expects of a property. The getter is a template argument, so
// each property has a plain function of its own, and stateOf and guarded need not be repeated in
// the getters.
template <Getter get>
int property(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply,
             void* userdata, sd_bus_error*) {
  return guarded([&] { return get(reply, stateOf(userdata)); });
}

int getSettings(sd_bus_message* reply, const State& state) {
  return appendSettings(reply, state.controller().settings());
}
int getStatusMessage(sd_bus_message* reply, const State& state) {
  return sd_bus_message_append(reply, "s", busText(state.controller().statusMessage()).c_str());
}
// Reads State::arranging and not the controller, because this getter also supplies the value of
// the signal that willChange sends before the controller has written it.
int getArranging(sd_bus_message* reply, const State& state) {
  return sd_bus_message_append(reply, "b", static_cast<int>(state.arranging()));
}
// D-Bus has no null value, so an absent folder is given as the empty string.
int getGrantedFolder(sd_bus_message* reply, const State& state) {
  const std::optional<URL>& folder = state.controller().desktopURL();
  return sd_bus_message_append(reply, "s", busText(folder ? folder->path() : "").c_str());
}
int getLaunchAtLogin(sd_bus_message* reply, const State& state) {
  return sd_bus_message_append(reply, "b", static_cast<int>(state.controller().launchAtLogin()));
}
int getBackend(sd_bus_message* reply, const State& state) {
  return sd_bus_message_append(reply, "s", busText(state.commands->backendName()).c_str());
}

// sd-bus refuses to announce a property that lacks a change flag, so a name added to sendChanges
// needs this flag in the table too.
constexpr auto kChanges = SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE;

// sd-bus keeps a pointer to this table instead of copying it, so it has static storage. The
// argument signatures here are what sd-bus checks a call against, and each handler must read
// exactly the types listed for it.
const sd_bus_vtable kVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD_WITH_ARGS("Arrange", SD_BUS_NO_ARGS, SD_BUS_RESULT("s", message, "as", notes),
                            arrange, 0),
    SD_BUS_METHOD_WITH_ARGS("Restore", SD_BUS_NO_ARGS, SD_BUS_RESULT("s", message), restore, 0),
    SD_BUS_METHOD_WITH_ARGS("ListLayouts", SD_BUS_NO_ARGS, SD_BUS_RESULT("a(bdt)", layouts),
                            listLayouts, 0),
    SD_BUS_METHOD_WITH_ARGS("RestoreLayout", SD_BUS_ARGS("t", number),
                            SD_BUS_RESULT("s", message), restoreLayout, 0),
    SD_BUS_METHOD_WITH_ARGS("Status", SD_BUS_NO_ARGS, SD_BUS_RESULT("s", report), status, 0),
    SD_BUS_METHOD_WITH_ARGS("ListSettings", SD_BUS_NO_ARGS, SD_BUS_RESULT("a{ss}", settings),
                            listSettings, 0),
    SD_BUS_METHOD_WITH_ARGS("SetSetting", SD_BUS_ARGS("s", key, "s", value),
                            SD_BUS_RESULT("s", stored), setSetting, 0),
    SD_BUS_METHOD_WITH_ARGS("GrantFolder", SD_BUS_ARGS("s", path), SD_BUS_RESULT("s", message),
                            grantFolder, 0),
    SD_BUS_METHOD_WITH_ARGS("SetLaunchAtLogin", SD_BUS_ARGS("b", enabled),
                            SD_BUS_RESULT("s", message), setLaunchAtLogin, 0),
    SD_BUS_METHOD_WITH_ARGS("Pin", SD_BUS_ARGS("s", path), SD_BUS_RESULT("s", stored), pin, 0),
    SD_BUS_METHOD_WITH_ARGS("Unpin", SD_BUS_ARGS("s", path), SD_BUS_RESULT("s", stored), unpin, 0),
    SD_BUS_METHOD_WITH_ARGS("Exclude", SD_BUS_ARGS("s", pattern), SD_BUS_RESULT("s", stored),
                            exclude, 0),
    SD_BUS_METHOD_WITH_ARGS("RemoveExclusion", SD_BUS_ARGS("s", pattern),
                            SD_BUS_RESULT("s", stored), removeExclusion, 0),
    SD_BUS_METHOD_WITH_ARGS("ShowSettings", SD_BUS_NO_ARGS, SD_BUS_NO_RESULT, showSettings, 0),
    SD_BUS_PROPERTY("Settings", "a{ss}", property<getSettings>, 0, kChanges),
    SD_BUS_PROPERTY("StatusMessage", "s", property<getStatusMessage>, 0, kChanges),
    SD_BUS_PROPERTY("Arranging", "b", property<getArranging>, 0, kChanges),
    SD_BUS_PROPERTY("GrantedFolder", "s", property<getGrantedFolder>, 0, kChanges),
    SD_BUS_PROPERTY("LaunchAtLogin", "b", property<getLaunchAtLogin>, 0, kChanges),
    SD_BUS_PROPERTY("Backend", "s", property<getBackend>, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_VTABLE_END,
};

}  // namespace

TessaryBusObject::TessaryBusObject(SessionBus& bus, std::shared_ptr<ControllerCommands> commands,
                                   std::shared_ptr<MainQueue> queue,
                                   std::function<void()> showSettings)
    : state_(std::make_shared<State>(bus, std::move(commands), std::move(queue),
                                     std::move(showSettings))) {
  // The baseline is taken before the observer is added, so the first change is compared with what
  // the object started with.
  state_->sent = state_->values();
  state_->slot = bus.addObject(kBusObjectPath, kBusInterface, kVtable, state_.get());
  // The raw pointer is enough for the direct call, because the destructor removes the observer
  // before State goes. A shared_ptr captured here would instead keep State alive for as long as
  // the controller held the observer.
  state_->observer = state_->controller().addObserver(
      [state = state_.get(), self = std::weak_ptr<State>(state_)](ObservedProperty property) {
        state->willChange(property, self);
      });
}

// First the controller stops calling into State, then sd-bus does; only after that may state_ be
// released. Both the controller and the connection must still exist here.
TessaryBusObject::~TessaryBusObject() {
  state_->controller().removeObserver(state_->observer);
  state_->slot.reset();
}

// --- The client ---------------------------------------------------------------------------

CommandReply refusalOfErrorMessage(std::string_view message) {
  CommandReply refused{false, {}};
  // The body runs at least once, so an empty text gives an empty message and no notes.
  // "refused\nturn it off\n" gives the message "refused" and the notes "turn it off" and "", since
  // a final line break starts one more line.
  for (bool first = true;; first = false) {
    const std::size_t end = message.find('\n');
    std::string line(message.substr(0, end));
    if (first) {
      refused.message = std::move(line);
    } else {
      refused.notes.push_back(std::move(line));
    }
    // Must come before the next step: npos + 1 wraps to 0, nothing would be removed, and the loop
    // would not end.
    if (end == std::string_view::npos) break;
    message.remove_prefix(end + 1);
  }
  return refused;
}

namespace {

using Outcome = std::variant<BusMessage, BusErrorReply>;

// The arguments go on to variable arguments of C, so each must already have the width its type
// letter stands for: int for b, 64 bits for t. Errors under kBusErrorPrefix come back as
// BusErrorReply; failures of the call itself are thrown.
template <typename... Args>
Outcome callInstance(SessionBus& bus, std::chrono::microseconds timeout, const char* member,
                     const char* types, Args... args) {
  BusMessage call =
      bus.newMethodCall({kBusName, kBusObjectPath, kBusInterface, member}, BusAutoStart::never);
  busAppend(call, types, args...);
  return bus.callForReply(call, kBusErrorPrefix, timeout);
}

// The reply's one text, or the error's message.
CommandReply textReply(const Outcome& outcome) {
  if (const auto* error = std::get_if<BusErrorReply>(&outcome)) return {false, error->message};
  const char* text = nullptr;
  busRead(std::get<BusMessage>(outcome), "s", &text);
  // text points into the reply message; CommandReply takes a copy, so it outlives the message.
  return {true, text};
}

}  // namespace

CommandReply TessaryBusClient::arrange() {
  const Outcome outcome = callInstance(bus_, timeout_, "Arrange", "");
  if (const auto* error = std::get_if<BusErrorReply>(&outcome)) {
    return refusalOfErrorMessage(error->message);
  }
  const BusMessage& reply = std::get<BusMessage>(outcome);
  const char* text = nullptr;
  busRead(reply, "s", &text);
  CommandReply result{true, text};
  // Reading inside the array returns 0 at its end, which stops the loop, while a negative result
  // becomes a BusError through busCheck. Each note is copied because it points into the reply.
  busCheck(sd_bus_message_enter_container(reply.get(), 'a', "s"));
  const char* note = nullptr;
  while (busCheck(sd_bus_message_read(reply.get(), "s", &note)) > 0) result.notes.emplace_back(note);
  busCheck(sd_bus_message_exit_container(reply.get()));
  return result;
}

CommandReply TessaryBusClient::restore() {
  return textReply(callInstance(bus_, timeout_, "Restore", ""));
}

CommandReply TessaryBusClient::listLayouts() {
  const Outcome outcome = callInstance(bus_, timeout_, "ListLayouts", "");
  if (const auto* error = std::get_if<BusErrorReply>(&outcome)) return {false, error->message};
  const BusMessage& reply = std::get<BusMessage>(outcome);
  std::vector<LayoutHistoryEntry> history;
  busCheck(sd_bus_message_enter_container(reply.get(), 'a', "(bdt)"));
  int known = 0;
  double seconds = 0;
  std::uint64_t icons = 0;
  while (busCheck(sd_bus_message_read(reply.get(), "(bdt)", &known, &seconds, &icons)) > 0) {
    // The flag decides, not the number: when known is 0 the seconds are ignored and the entry has
    // no time.
    history.push_back(LayoutHistoryEntry{known != 0 ? std::optional<Date>(Date{seconds}) : std::nullopt,
                                         static_cast<std::size_t>(icons)});
  }
  busCheck(sd_bus_message_exit_container(reply.get()));
  return {true, layoutHistoryListing(history)};
}

CommandReply TessaryBusClient::restoreLayout(std::size_t number) {
  return textReply(callInstance(bus_, timeout_, "RestoreLayout", "t",
                                static_cast<std::uint64_t>(number)));
}

CommandReply TessaryBusClient::status() {
  return textReply(callInstance(bus_, timeout_, "Status", ""));
}

namespace {

// The settings the instance lists, name and value, in its order; or its error.
std::variant<std::vector<std::pair<std::string, std::string>>, BusErrorReply> listedSettings(
    SessionBus& bus, std::chrono::microseconds timeout) {
  const Outcome outcome = callInstance(bus, timeout, "ListSettings", "");
  if (const auto* error = std::get_if<BusErrorReply>(&outcome)) return *error;
  const BusMessage& reply = std::get<BusMessage>(outcome);
  std::vector<std::pair<std::string, std::string>> settings;
  busCheck(sd_bus_message_enter_container(reply.get(), 'a', "{ss}"));
  const char* name = nullptr;
  const char* value = nullptr;
  while (busCheck(sd_bus_message_read(reply.get(), "{ss}", &name, &value)) > 0) {
    settings.emplace_back(name, value);
  }
  busCheck(sd_bus_message_exit_container(reply.get()));
  return settings;
}

}  // namespace

CommandReply TessaryBusClient::listSettings() {
  const auto listed = listedSettings(bus_, timeout_);
  if (const auto* error = std::get_if<BusErrorReply>(&listed)) return {false, error->message};
  // The list is picked by position because its type is long to spell; index 0 is the list, index 1
  // the error.
  return {true, alignedLines(std::get<0>(listed))};
}

// No method of the bus object reads a single setting, so the whole list is fetched and searched.
// An unknown key is therefore noticed here, and its message comes from the same function the
// instance uses when SetSetting refuses one.
CommandReply TessaryBusClient::querySetting(const std::string& key) {
  const auto listed = listedSettings(bus_, timeout_);
  if (const auto* error = std::get_if<BusErrorReply>(&listed)) return {false, error->message};
  for (const auto& [name, value] : std::get<0>(listed)) {
    // The comparison is exact, so "sortkey" does not find sortKey.
    if (name == key) return {true, value};
  }
  return {false, describeSettingChangeError(SettingChangeError::unknownKey, key, "")};
}

CommandReply TessaryBusClient::changeSetting(const std::string& key, const std::string& value) {
  return textReply(callInstance(bus_, timeout_, "SetSetting", "ss", key.c_str(), value.c_str()));
}

// The path is sent as it is. A relative one would mean the caller's working directory, which the
// instance does not know, so the caller has to make it absolute first.
CommandReply TessaryBusClient::grant(const std::string& path) {
  return textReply(callInstance(bus_, timeout_, "GrantFolder", "s", path.c_str()));
}

CommandReply TessaryBusClient::setLaunchAtLogin(bool enable) {
  return textReply(
      callInstance(bus_, timeout_, "SetLaunchAtLogin", "b", static_cast<int>(enable)));
}

CommandReply TessaryBusClient::pin(const std::string& path) {
  return textReply(callInstance(bus_, timeout_, "Pin", "s", path.c_str()));
}

CommandReply TessaryBusClient::unpin(const std::string& path) {
  return textReply(callInstance(bus_, timeout_, "Unpin", "s", path.c_str()));
}

CommandReply TessaryBusClient::exclude(const std::string& pattern) {
  return textReply(callInstance(bus_, timeout_, "Exclude", "s", pattern.c_str()));
}

CommandReply TessaryBusClient::removeExclusion(const std::string& pattern) {
  return textReply(callInstance(bus_, timeout_, "RemoveExclusion", "s", pattern.c_str()));
}

// The reply carries no values, so its arrival alone means success, and the message stays empty.
CommandReply TessaryBusClient::showSettings() {
  const Outcome outcome = callInstance(bus_, timeout_, "ShowSettings", "");
  if (const auto* error = std::get_if<BusErrorReply>(&outcome)) return {false, error->message};
  return {true, ""};
}

// --- The RunLoop source -------------------------------------------------------------------

int SessionBusSource::fd() const {
  try {
    // poll skips a negative descriptor, so -1 takes the connection out of the polling without
    // removing the source from the loop.
    return broken_ ? -1 : bus_.fd();
  } catch (const BusError&) {
    return -1;
  }
}

short SessionBusSource::events() const {
  try {
    return broken_ ? 0 : bus_.events();
  } catch (const BusError&) {
    return 0;
  }
}

std::optional<std::chrono::microseconds> SessionBusSource::timeout() const {
  try {
    return broken_ ? std::nullopt : bus_.timeout();
  } catch (const BusError&) {
    return std::nullopt;
  }
}

// processPending runs the handlers above, so commands are carried out inside this call. Being
// noexcept, it ends the program on any exception other than BusError.
void SessionBusSource::dispatch() noexcept {
  try {
    bus_.processPending();
  } catch (const BusError&) {
    // Nothing in this class clears the flag: from here on fd, events and timeout report nothing to
    // wait for.
    broken_ = true;
  }
}

}  // namespace tessary
