/*
 * Wraps an sd-bus connection to the user's bus and turns its negative errno results into BusError
 * exceptions. Plain sd-bus calls are checked by busCheck from the errno alone, while failed method
 * calls go through busErrorOf, which prefers the D-Bus error name. After connect the bus can be
 * used for blocking calls, or driven by a loop that waits on fd for events until timeout and then
 * runs processPending.
 */
#include "base/session_bus.h"

#include <time.h>

#include <cerrno>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tessary {
namespace {

// Takes a positive errno, so the callers negate sd-bus's result first. A code without a case of
// its own becomes system.
BusErrorKind kindOfErrno(int code) {
  switch (code) {
    case ECONNRESET:
    case ENOTCONN:
    case EPIPE:
    case ESHUTDOWN:
      return BusErrorKind::disconnected;
    case ETIMEDOUT:
      return BusErrorKind::timedOut;
    case EACCES:
    case EPERM:
      return BusErrorKind::denied;
    case EINVAL:
    case ENXIO:  // a message read as other types than it holds
    case EBADMSG:
      return BusErrorKind::invalidArguments;
    default:
      return BusErrorKind::system;
  }
}

struct NamedKind {
  std::string_view name;
  BusErrorKind kind;
};

// busErrorOf compares whole names with this table. A name that is set but not listed gives
// BusErrorKind::failed, which is where a service's own errors end up.
constexpr NamedKind kNamedKinds[] = {
    {"org.freedesktop.DBus.Error.ServiceUnknown", BusErrorKind::noOwner},
    {"org.freedesktop.DBus.Error.NameHasNoOwner", BusErrorKind::noOwner},
    {"org.freedesktop.DBus.Error.Timeout", BusErrorKind::timedOut},
    {"org.freedesktop.DBus.Error.TimedOut", BusErrorKind::timedOut},
    {"org.freedesktop.DBus.Error.NoReply", BusErrorKind::timedOut},
    {"org.freedesktop.DBus.Error.AccessDenied", BusErrorKind::denied},
    {"org.freedesktop.DBus.Error.AuthFailed", BusErrorKind::denied},
    {"org.freedesktop.DBus.Error.InteractiveAuthorizationRequired", BusErrorKind::denied},
    {"org.freedesktop.DBus.Error.UnknownMethod", BusErrorKind::unknownMember},
    {"org.freedesktop.DBus.Error.UnknownObject", BusErrorKind::unknownMember},
    {"org.freedesktop.DBus.Error.UnknownInterface", BusErrorKind::unknownMember},
    {"org.freedesktop.DBus.Error.UnknownProperty", BusErrorKind::unknownMember},
    {"org.freedesktop.DBus.Error.PropertyReadOnly", BusErrorKind::denied},
    {"org.freedesktop.DBus.Error.InvalidArgs", BusErrorKind::invalidArguments},
    {"org.freedesktop.DBus.Error.InvalidSignature", BusErrorKind::invalidArguments},
    {"org.freedesktop.DBus.Error.Disconnected", BusErrorKind::disconnected},
};

// sd-bus names a failure of its own, which has no D-Bus name, after its errno.
constexpr std::string_view kErrnoNamePrefix = "System.Error.";

// Owns the strings that sd-bus puts into the error and frees them at the end of the scope, so a
// name needed later has to be copied first. Copying the buffer itself would free the same strings
// twice.
class ErrorBuffer {
 public:
  ErrorBuffer() = default;
  ~ErrorBuffer() { sd_bus_error_free(&error_); }
  ErrorBuffer(const ErrorBuffer&) = delete;
  ErrorBuffer& operator=(const ErrorBuffer&) = delete;
  sd_bus_error* get() { return &error_; }
  const sd_bus_error& operator*() const { return error_; }

 private:
  sd_bus_error error_ = SD_BUS_ERROR_NULL;
};

// Uses the clock that sd-bus counts its deadlines on, so the two can be subtracted. Nanoseconds
// are cut to whole microseconds: 1 s and 2500 ns give 1000002.
std::chrono::microseconds monotonicNow() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return std::chrono::seconds(now.tv_sec) +
         std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::nanoseconds(now.tv_nsec));
}

}  // namespace

// Passes a result of zero or more through, so callers can use it as a value, as fd and events do.
// -ENOTCONN, for example, throws kind disconnected with code ENOTCONN and no name.
int busCheck(int r) {
  if (r >= 0) return r;
  throw BusError{kindOfErrno(-r), -r, {}};
}

BusError busErrorOf(int r, const sd_bus_error& error) {
  // The code is kept positive even if r is no error; EIO then stands in.
  const int code = r < 0 ? -r : EIO;
  // Must come before the name is read, since an error that is not set has a null name.
  if (!sd_bus_error_is_set(&error)) return BusError{kindOfErrno(code), code, {}};
  const std::string_view name = error.name;
  // Such a name only repeats the errno, so the errno picks the kind and the name is left empty.
  // With -ETIMEDOUT, "System.Error.ETIMEDOUT" gives timedOut without a name, whereas
  // "org.freedesktop.DBus.Error.NoReply" gives timedOut and keeps its name.
  if (name.starts_with(kErrnoNamePrefix)) return BusError{kindOfErrno(code), code, {}};
  for (const NamedKind& known : kNamedKinds) {
    if (known.name == name) return BusError{known.kind, code, std::string(name)};
  }
  return BusError{BusErrorKind::failed, code, std::string(name)};
}

SessionBus SessionBus::connect() {
  sd_bus* bus = nullptr;
  const int r = sd_bus_open_user(&bus);
  // Whatever the errno, failing to connect counts as unavailable; the code still tells the cause.
  if (r < 0) throw BusError{BusErrorKind::unavailable, -r, {}};
  return SessionBus(bus);
}

// sd-bus keeps ownership of the name, so the caller gets a copy.
std::string SessionBus::uniqueName() const {
  const char* name = nullptr;
  busCheck(sd_bus_get_unique_name(bus_.get(), &name));
  return name;
}

bool SessionBus::requestName(const std::string& name) {
  // Flags of 0 neither queue for the name nor take it from its owner. A name held by another
  // connection therefore gives -EEXIST, and one this connection already holds gives -EALREADY,
  // which counts as success.
  const int r = sd_bus_request_name(bus_.get(), name.c_str(), 0);
  if (r == -EEXIST) return false;
  if (r == -EALREADY) return true;
  return busCheck(r) > 0;
}

bool SessionBus::nameHasOwner(const std::string& name) {
  const BusMessage reply =
      callMethod({"org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                  "NameHasOwner"},
                 kBusCallTimeout, "s", name.c_str());
  // sd-bus stores a D-Bus boolean as an int; a bool here would be too small for what is written.
  int owned = 0;
  busRead(reply, "b", &owned);
  return owned != 0;
}

BusMessage SessionBus::newMethodCall(const BusMethod& method, BusAutoStart autoStart) const {
  BusMessage message;
  busCheck(sd_bus_message_new_method_call(bus_.get(), message.out(), method.destination.c_str(),
                                          method.path.c_str(), method.interface.c_str(),
                                          method.member.c_str()));
  // Without this the bus may start a service to answer the call when nobody owns the destination
  // name.
  if (autoStart == BusAutoStart::never) {
    busCheck(sd_bus_message_set_auto_start(message.get(), 0));
  }
  return message;
}

// An error reply whose name starts with errorPrefix is an expected answer and is returned; any
// other failure is thrown as in call.
std::variant<BusMessage, BusErrorReply> SessionBus::callForReply(
    const BusMessage& message, std::string_view errorPrefix, std::chrono::microseconds timeout) {
  ErrorBuffer error;
  BusMessage reply;
  const int r = sd_bus_call(bus_.get(), message.get(), static_cast<std::uint64_t>(timeout.count()),
                            error.get(), reply.out());
  if (r >= 0) return reply;
  const sd_bus_error& e = *error;
  if (sd_bus_error_is_set(&e) && std::string_view(e.name).starts_with(errorPrefix)) {
    // The message of a D-Bus error is optional and may be null.
    return BusErrorReply{e.name, e.message != nullptr ? e.message : ""};
  }
  throw busErrorOf(r, e);
}

// The registration lasts as long as the slot. sd-bus keeps the vtable and userdata pointers, so
// both must outlive it.
BusSlot SessionBus::addObject(const std::string& path, const std::string& interface,
                              const sd_bus_vtable* vtable, void* userdata) {
  BusSlot slot;
  busCheck(sd_bus_add_object_vtable(bus_.get(), slot.out(), path.c_str(), interface.c_str(),
                                    vtable, userdata));
  return slot;
}

void SessionBus::emitPropertiesChanged(const std::string& path, const std::string& interface,
                                       const std::vector<const char*>& properties) {
  std::vector<char*> names;
  for (const char* name : properties) names.push_back(const_cast<char*>(name));
  // The list has no length; sd-bus reads names up to this null.
  names.push_back(nullptr);
  busCheck(sd_bus_emit_properties_changed_strv(bus_.get(), path.c_str(), interface.c_str(),
                                               names.data()));
}

BusMessage SessionBus::call(const BusMessage& message, std::chrono::microseconds timeout) {
  ErrorBuffer error;
  BusMessage reply;
  // sd-bus takes a timeout of 0 as its own default, not as no waiting.
  const int r = sd_bus_call(bus_.get(), message.get(), static_cast<std::uint64_t>(timeout.count()),
                            error.get(), reply.out());
  if (r < 0) throw busErrorOf(r, *error);
  return reply;
}

int SessionBus::fd() const { return busCheck(sd_bus_get_fd(bus_.get())); }

short SessionBus::events() const {
  return static_cast<short>(busCheck(sd_bus_get_events(bus_.get())));
}

std::optional<std::chrono::microseconds> SessionBus::timeout() const {
  std::uint64_t due = 0;
  busCheck(sd_bus_get_timeout(bus_.get(), &due));
  // sd-bus's value for no deadline: the caller may wait without limit.
  if (due == UINT64_MAX) return std::nullopt;
  // due is a point in time, not a span. With due at 5000000 and the clock at 5200000 the result is
  // -200000, which the next line raises to 0, meaning process at once.
  const auto left = std::chrono::microseconds(static_cast<std::int64_t>(due)) - monotonicNow();
  return left.count() > 0 ? left : std::chrono::microseconds(0);
}

void SessionBus::processPending() {
  // One sd_bus_process call does a single step and returns a positive number while there may be
  // more, so the loop runs until it gives 0.
  while (busCheck(sd_bus_process(bus_.get(), nullptr)) > 0) {
  }
}

// Blocks until the queued outgoing messages are written.
void SessionBus::flush() { busCheck(sd_bus_flush(bus_.get())); }

}  // namespace tessary
