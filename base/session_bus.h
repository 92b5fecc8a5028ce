// The session bus through sd-bus (libsystemd): one owner for each of its objects (the
// connection, a message, a slot), one conversion of its negative returns into BusError, and
// synchronous method calls for programs without a main loop. A program with a main loop
// watches fd() for events() and calls processPending() when it is ready or when
// timeout() has passed.
//
// Threads: a SessionBus and everything it made belong to one thread at a time, as sd-bus
// requires.
#pragma once

#include <systemd/sd-bus.h>

#include <chrono>
#include <vector>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace tessary {

enum class BusErrorKind {
  unavailable,       // there is no session bus to connect to
  disconnected,      // the connection broke
  noOwner,           // nobody owns the name called, and nothing could be started for it
  timedOut,          // no reply came in time
  denied,            // the bus or the peer refused the caller
  unknownMember,     // the peer has no such object, interface, method or property
  invalidArguments,  // the peer refused the arguments (their types or values)
  failed,            // the peer replied with another error: its name is in BusError::name
  system,            // any other failure of the library: its errno is in BusError::code
};

struct BusError {
  BusErrorKind kind;
  int code = 0;      // the positive errno sd-bus reported
  std::string name;  // the D-Bus error name of an error reply; empty otherwise
  bool operator==(const BusError&) const = default;
};

// Returns r when it is not negative; otherwise throws the BusError of errno -r.
int busCheck(int r);

// The BusError of a failed call: r is the call's negative return, error what it filled in
// (its name decides the kind when it is set).
BusError busErrorOf(int r, const sd_bus_error& error);

// The owner of one reference to an sd-bus object; unreferenced when the value goes.
template <typename T, T* (*Unref)(T*)>
class BusRef {
 public:
  BusRef() = default;
  // Takes over the reference `adopted` holds (may be null).
  explicit BusRef(T* adopted) : p_(adopted) {}
  ~BusRef() { reset(); }
  BusRef(BusRef&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  BusRef& operator=(BusRef&& other) noexcept {
    if (this != &other) {
      reset();
      p_ = std::exchange(other.p_, nullptr);
    }
    return *this;
  }
  BusRef(const BusRef&) = delete;
  BusRef& operator=(const BusRef&) = delete;

  T* get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // For an sd-bus function that returns a new reference through T**: drops the one held.
  T** out() {
    reset();
    return &p_;
  }
  void reset() {
    if (p_ != nullptr) Unref(std::exchange(p_, nullptr));
  }

 private:
  T* p_ = nullptr;
};

using BusMessage = BusRef<sd_bus_message, sd_bus_message_unref>;
// A slot ends what it stands for (a served object, a match, a pending call) when it goes.
using BusSlot = BusRef<sd_bus_slot, sd_bus_slot_unref>;

// Where a method is: the peer's bus name, the object path, the interface and the member.
struct BusMethod {
  std::string destination;
  std::string path;
  std::string interface;
  std::string member;
};

// Appends values to a message as sd_bus_message_append does; throws BusError.
template <typename... Args>
void busAppend(const BusMessage& message, const char* types, Args... args) {
  busCheck(sd_bus_message_append(message.get(), types, args...));
}

// Reads values from a message as sd_bus_message_read does; throws BusError (invalidArguments
// when the message holds other types).
template <typename... Args>
void busRead(const BusMessage& message, const char* types, Args... args) {
  busCheck(sd_bus_message_read(message.get(), types, args...));
}

inline constexpr std::chrono::milliseconds kBusCallTimeout{25'000};

// The error reply of a peer: its D-Bus name and the message it gave for a person to read.
struct BusErrorReply {
  std::string name;
  std::string message;
  bool operator==(const BusErrorReply&) const = default;
};

// Whether a call may have the bus start the service of a name nobody owns (from its
// D-Bus service file), or fails at once with BusErrorKind::noOwner.
enum class BusAutoStart { allowed, never };

// One connection to this user's session bus; closed (after sending what is queued) when the
// value goes.
class SessionBus {
 public:
  // Connects to the session bus of DBUS_SESSION_BUS_ADDRESS, else $XDG_RUNTIME_DIR/bus.
  // Throws BusError (unavailable when there is none to connect to).
  static SessionBus connect();

  // Takes over a connection sd-bus made (not null).
  explicit SessionBus(sd_bus* adopted) : bus_(adopted) {}
  SessionBus(SessionBus&&) noexcept = default;
  SessionBus& operator=(SessionBus&&) noexcept = default;

  sd_bus* get() const { return bus_.get(); }

  // This connection's unique name (":1.42"). Throws BusError.
  std::string uniqueName() const;

  // Asks for the well-known name: true when this connection owns it now (or did already),
  // false when another connection owns it (the request is not queued). Throws BusError.
  bool requestName(const std::string& name);
  // True when some connection owns the name. Throws BusError.
  bool nameHasOwner(const std::string& name);

  // A new, empty method call to fill with busAppend. Throws BusError.
  BusMessage newMethodCall(const BusMethod& method,
                           BusAutoStart autoStart = BusAutoStart::allowed) const;
  // Sends the call and waits for its reply; throws BusError when there is none or the peer
  // replied with an error.
  BusMessage call(const BusMessage& message,
                  std::chrono::microseconds timeout = kBusCallTimeout);
  // Both in one: the method called with the arguments sd_bus_message_append takes.
  template <typename... Args>
  BusMessage callMethod(const BusMethod& method, std::chrono::microseconds timeout,
                        const char* types, Args... args) {
    BusMessage message = newMethodCall(method);
    busAppend(message, types, args...);
    return call(message, timeout);
  }

  // Sends the call and waits: its reply, or the error reply of the peer when the error's
  // name begins with errorPrefix (the peer's own errors, meant for a person). Throws BusError
  // for every other failure, error replies of the bus itself included.
  std::variant<BusMessage, BusErrorReply> callForReply(
      const BusMessage& message, std::string_view errorPrefix,
      std::chrono::microseconds timeout = kBusCallTimeout);

  // Serves an object: the interface's members at path, described by vtable (which must
  // outlive the slot), their handlers called with userdata while the slot lives. Throws
  // BusError.
  BusSlot addObject(const std::string& path, const std::string& interface,
                    const sd_bus_vtable* vtable, void* userdata);
  // Sends PropertiesChanged for the properties of a served object, their values read
  // through its getters now. Throws BusError.
  void emitPropertiesChanged(const std::string& path, const std::string& interface,
                             const std::vector<const char*>& properties);

  // For a main loop: the descriptor to watch, the poll events it waits for (POLLIN,
  // POLLOUT), and how long until processPending() is due even without any (none: no such
  // time). Throw BusError once the connection is closed.
  int fd() const;
  short events() const;
  std::optional<std::chrono::microseconds> timeout() const;

  // Reads, writes and dispatches everything that is ready now, running the handlers of the
  // objects served and of the replies awaited. Throws BusError when the connection broke.
  void processPending();
  // Writes what is queued, waiting until it is sent. Throws BusError.
  void flush();

 private:
  BusRef<sd_bus, sd_bus_flush_close_unref> bus_;
};

}  // namespace tessary
