// Runs under its own session bus (dbus-run-session), through real connections.
#include "base/session_bus.h"

#include <poll.h>
#include <stdlib.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace tessary {
namespace {

using namespace std::chrono_literals;

// The bus daemon answers this method itself, so a test can make a real call without a second
// connection to serve it.
const BusMethod kGetId{"org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                       "GetId"};

// Runs the call and returns its BusError by value, so a test can compare the fields. An exception
// of another type passes through. When nothing is thrown, the failure is recorded without ending
// the test, and the system error with code 0 only lets the caller's comparisons go on.
BusError thrownBy(auto&& call) {
  try {
    call();
  } catch (const BusError& error) {
    return error;
  }
  ADD_FAILURE() << "no BusError thrown";
  return BusError{BusErrorKind::system, 0, {}};
}

TEST(BusErrorTest, ErrorNamesAndErrnosMapToKinds) {
  struct Case {
    const char* name;
    int r;
    BusErrorKind kind;
    // Whether BusError::name should repeat the name above or be empty.
    bool keepsName;
  };
  const Case cases[] = {
      {"org.freedesktop.DBus.Error.ServiceUnknown", -EHOSTUNREACH, BusErrorKind::noOwner, true},
      {"org.freedesktop.DBus.Error.NameHasNoOwner", -ENXIO, BusErrorKind::noOwner, true},
      {"org.freedesktop.DBus.Error.NoReply", -ETIMEDOUT, BusErrorKind::timedOut, true},
      {"org.freedesktop.DBus.Error.AccessDenied", -EACCES, BusErrorKind::denied, true},
      {"org.freedesktop.DBus.Error.UnknownMethod", -EBADR, BusErrorKind::unknownMember, true},
      {"org.freedesktop.DBus.Error.UnknownProperty", -ENOENT, BusErrorKind::unknownMember, true},
      {"org.freedesktop.DBus.Error.InvalidArgs", -EINVAL, BusErrorKind::invalidArguments, true},
      {"org.example.Peer.Error.Busy", -EIO, BusErrorKind::failed, true},
      // Failures of the library itself carry their errno, not a name.
      {"System.Error.ECONNRESET", -ECONNRESET, BusErrorKind::disconnected, false},
      {"System.Error.ETIMEDOUT", -ETIMEDOUT, BusErrorKind::timedOut, false},
      {nullptr, -EPIPE, BusErrorKind::disconnected, false},
      {nullptr, -ENOMEM, BusErrorKind::system, false},
  };
  for (const Case& c : cases) {
    sd_bus_error error = SD_BUS_ERROR_MAKE_CONST(c.name, "a message");
    // A null name stands for an error that was not filled in, so the message must go too; the
    // errno alone then decides the kind, as -EPIPE gives disconnected.
    if (c.name == nullptr) error = SD_BUS_ERROR_NULL;
    const BusError got = busErrorOf(c.r, error);
    EXPECT_EQ(got.kind, c.kind) << (c.name ? c.name : "(no name)");
    EXPECT_EQ(got.code, -c.r);
    // The rows with a null name have keepsName false, so the null pointer is not compared as a
    // string.
    EXPECT_EQ(got.name, c.keepsName ? c.name : "");
  }
}

TEST(BusErrorTest, CheckPassesResultsAndThrowsErrno) {
  EXPECT_EQ(busCheck(0), 0);
  EXPECT_EQ(busCheck(7), 7);
  EXPECT_EQ(thrownBy([] { busCheck(-ETIMEDOUT); }),
            (BusError{BusErrorKind::timedOut, ETIMEDOUT, {}}));
}

TEST(SessionBusTest, NoBusToConnectToIsUnavailable) {
  const char* saved = ::getenv("DBUS_SESSION_BUS_ADDRESS");
  // Copied because the setenv below may invalidate the pointer getenv returned.
  const std::string address = saved ? saved : "";
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tessary-bus", 1);
  // thrownBy catches the BusError, so the next line still runs and later tests in this process do
  // not inherit the nonexistent address.
  const BusError error = thrownBy([] { SessionBus::connect(); });
  ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  EXPECT_EQ(error.kind, BusErrorKind::unavailable);
  EXPECT_NE(error.code, 0);
}

TEST(SessionBusTest, CallsAndReadsTheReply) {
  SessionBus bus = SessionBus::connect();
  const BusMessage reply = bus.callMethod(kGetId, kBusCallTimeout, "");
  // busRead points id into the reply's own memory, so reply must stay alive while id is used.
  const char* id = nullptr;
  busRead(reply, "s", &id);
  EXPECT_EQ(std::string(id).size(), 32u);
  EXPECT_EQ(bus.uniqueName().front(), ':');
}

TEST(SessionBusTest, ReadingOtherTypesThanTheReplyHoldsIsRefused) {
  SessionBus bus = SessionBus::connect();
  const BusMessage reply = bus.callMethod(kGetId, kBusCallTimeout, "");
  int number = 0;
  // The call has already succeeded outside thrownBy, so the error comes from the read: "u" is
  // asked for where the body holds "s".
  EXPECT_EQ(thrownBy([&] { busRead(reply, "u", &number); }).kind,
            BusErrorKind::invalidArguments);
}

TEST(SessionBusTest, ErrorRepliesKeepTheirKindAndName) {
  SessionBus bus = SessionBus::connect();
  struct Case {
    BusMethod method;
    const char* types;
    BusErrorKind kind;
    const char* name;
  };
  // Each row fails at a different point: no connection owns the first name, the bus lacks the
  // second member, and NameHasOwner needs one string but the empty types send none.
  const Case cases[] = {
      {{"org.tessary.Nobody", "/", "org.tessary.Nobody", "Hello"},
       "",
       BusErrorKind::noOwner,
       "org.freedesktop.DBus.Error.ServiceUnknown"},
      {{"org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NoSuchMethod"},
       "",
       BusErrorKind::unknownMember,
       "org.freedesktop.DBus.Error.UnknownMethod"},
      {{"org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner"},
       "",
       BusErrorKind::invalidArguments,
       "org.freedesktop.DBus.Error.InvalidArgs"},
  };
  for (const Case& c : cases) {
    // The three calls share one connection, so this also shows that an error reply leaves it
    // usable.
    const BusError error = thrownBy([&] { bus.callMethod(c.method, kBusCallTimeout, c.types); });
    EXPECT_EQ(error.kind, c.kind) << c.method.member;
    EXPECT_EQ(error.name, c.name) << c.method.member;
  }
}

TEST(SessionBusTest, OneOwnerOfAName) {
  SessionBus first = SessionBus::connect();
  // Ownership belongs to a connection, not to the process, so a second one is needed to compete
  // for the name.
  SessionBus second = SessionBus::connect();
  EXPECT_FALSE(second.nameHasOwner("org.tessary.Test.Owned"));
  EXPECT_TRUE(first.requestName("org.tessary.Test.Owned"));
  EXPECT_FALSE(second.requestName("org.tessary.Test.Owned"));
  EXPECT_TRUE(first.requestName("org.tessary.Test.Owned"));
  EXPECT_TRUE(second.nameHasOwner("org.tessary.Test.Owned"));
}

TEST(SessionBusTest, APeerThatNeverRepliesTimesOut) {
  // silent owns the name but does not dispatch after that, so the call is delivered and stays
  // unanswered until the 100 ms pass. Without the name the bus would reply at once and the kind
  // would be noOwner.
  SessionBus silent = SessionBus::connect();
  ASSERT_TRUE(silent.requestName("org.tessary.Test.Silent"));
  SessionBus caller = SessionBus::connect();
  const BusError error = thrownBy([&] {
    caller.callMethod({"org.tessary.Test.Silent", "/", "org.tessary.Test", "Ping"}, 100ms, "");
  });
  EXPECT_EQ(error.kind, BusErrorKind::timedOut);
}

int echo(sd_bus_message* call, void*, sd_bus_error*) {
  const char* text = nullptr;
  const int r = sd_bus_message_read(call, "s", &text);
  // sd-bus turns a handler's negative return into an error reply, so the caller is answered
  // instead of waiting for its timeout.
  if (r < 0) return r;
  return sd_bus_reply_method_return(call, "s", text);
}

const sd_bus_vtable kEchoVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Echo", "s", "s", echo, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

// The server side is driven as a main loop drives it: poll on fd() for events() until
// timeout(), then processPending().
TEST(SessionBusTest, AServerDrivenThroughItsDescriptorAnswers) {
  SessionBus server = SessionBus::connect();
  // Declared after server, so the slot is released before the connection it belongs to.
  BusSlot object;
  busCheck(sd_bus_add_object_vtable(server.get(), object.out(), "/org/tessary/Test",
                                    "org.tessary.Test", kEchoVtable, nullptr));
  // The object is added before the name is taken, so whoever sees the name owned also finds the
  // object.
  ASSERT_TRUE(server.requestName("org.tessary.Test.Echo"));
  std::atomic<bool> done{false};
  // Once started, this thread alone uses server until the join; the test's own thread works
  // through client.
  std::thread loop([&] {
    while (!done) {
      pollfd watched{server.fd(), server.events(), 0};
      const auto due = server.timeout();
      // Microseconds become the milliseconds poll takes, capped at 50 so that a change of done is
      // noticed soon: 12'500 gives 12, 2'000'000 gives 50, and 900 gives 0, which polls without
      // waiting.
      const int wait = due ? static_cast<int>(std::min<long>(due->count() / 1000, 50)) : 50;
      ::poll(&watched, 1, wait);
      server.processPending();
    }
  });
  SessionBus client = SessionBus::connect();
  const BusMessage reply = client.callMethod(
      {"org.tessary.Test.Echo", "/org/tessary/Test", "org.tessary.Test", "Echo"}, 5s, "s",
      "Grüße");
  const char* text = nullptr;
  busRead(reply, "s", &text);
  EXPECT_STREQ(text, "Grüße");
  // The loop must end before the scope does, since it uses server and done by reference.
  done = true;
  loop.join();
}

}  // namespace
}  // namespace tessary
