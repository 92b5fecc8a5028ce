// plasmashell over the session bus, through sd-bus.
#include "host/plasma_shell.h"

#include <systemd/sd-bus.h>

#include <cstring>
#include <utility>

#include "desktop/finder_desktop_error.h"

namespace tessary::host {
namespace {

constexpr const char* kService = "org.kde.plasmashell";
constexpr std::uint64_t kScriptTimeoutMicroseconds = 20'000'000;

FinderDesktopError busFailure(const std::string& what, int r, const sd_bus_error* error) {
  std::string text = "plasmashell could not be asked (" + what + "): ";
  if (error != nullptr && sd_bus_error_is_set(error) && error->message != nullptr) {
    text += error->message;
  } else {
    text += std::strerror(-r);
  }
  return FinderDesktopError::scriptFailed(std::move(text));
}

class SessionPlasmaShell final : public PlasmaShell {
 public:
  ~SessionPlasmaShell() override {
    if (bus_ != nullptr) sd_bus_flush_close_unref(bus_);
  }

  bool isRunning() override {
    sd_bus* bus = connection(nullptr);
    if (bus == nullptr) return false;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    const int r = sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                     "org.freedesktop.DBus", "NameHasOwner", &error, &reply,
                                     "s", kService);
    int owned = 0;
    if (r >= 0 && sd_bus_message_read(reply, "b", &owned) < 0) owned = 0;
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
    return r >= 0 && owned != 0;
  }

  std::string evaluateScript(const std::string& script) override {
    int openFailure = 0;
    sd_bus* bus = connection(&openFailure);
    if (bus == nullptr) throw busFailure("no session bus", openFailure, nullptr);
    sd_bus_message* call = nullptr;
    int r = sd_bus_message_new_method_call(bus, &call, kService, "/PlasmaShell",
                                           "org.kde.PlasmaShell", "evaluateScript");
    if (r >= 0) r = sd_bus_message_append(call, "s", script.c_str());
    if (r < 0) {
      sd_bus_message_unref(call);
      throw busFailure("evaluateScript", r, nullptr);
    }
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    r = sd_bus_call(bus, call, kScriptTimeoutMicroseconds, &error, &reply);
    sd_bus_message_unref(call);
    const char* printed = nullptr;
    if (r >= 0) r = sd_bus_message_read(reply, "s", &printed);
    std::string result = r >= 0 && printed != nullptr ? printed : "";
    sd_bus_message_unref(reply);
    if (r < 0) {
      FinderDesktopError failure = busFailure("evaluateScript", r, &error);
      sd_bus_error_free(&error);
      throw failure;
    }
    sd_bus_error_free(&error);
    return result;
  }

 private:
  sd_bus* connection(int* failure) {
    if (bus_ == nullptr) {
      const int r = sd_bus_open_user(&bus_);
      if (r < 0) {
        bus_ = nullptr;
        if (failure != nullptr) *failure = r;
      }
    }
    return bus_;
  }

  sd_bus* bus_ = nullptr;
};

}  // namespace

std::unique_ptr<PlasmaShell> makeSessionPlasmaShell() {
  return std::make_unique<SessionPlasmaShell>();
}

}  // namespace tessary::host
