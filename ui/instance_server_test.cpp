/*
 * Runs a real InstanceServer on a socket in a temporary folder and checks its replies to good,
 * malformed and oversized requests, to the channel client and after a stale socket file. The
 * server works in the test thread's event loop, so the blocking client side runs on a second
 * thread while the test thread keeps processing events. The request handler counts its calls,
 * which shows whether a refused request got as far as the handler.
 */
#include "ui/instance_server.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstring>
#include <future>

#include "app/instance_channel.h"
#include "ui/testing/qt_wait.h"

namespace tessary {
namespace {

class InstanceServerTest : public ::testing::Test {
 protected:
  InstanceServerTest() {
    router.add("show-settings", [this](const InstanceRequest&) {
      ++shown;
      return InstanceResponse{true, "shown"};
    });
  }

  // Sends one line from another thread while this one runs the event loop; returns the
  // reply line, or "" when the server closed without one.
  std::string exchange(const std::string& line) {
    auto reply = std::async(std::launch::async, [&] {
      const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::strcpy(address.sun_path, socketPath.c_str());
      std::string received;
      // When the connection fails, received stays empty and the caller's comparison with the
      // expected reply fails.
      if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
        ::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
        char buffer[4096];
        // The server disconnects after its reply, so recv returns 0 and the loop ends without
        // looking for the newline.
        ssize_t n;
        while ((n = ::recv(fd, buffer, sizeof(buffer), 0)) > 0) received.append(buffer, n);
      }
      ::close(fd);
      return received;
    });
    // Polls with a zero timeout. Calling get() first would block the event loop that has to accept
    // the connection and answer it.
    EXPECT_TRUE(testing::waitUntil([&] {
      return reply.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }));
    return reply.get();
  }

  QTemporaryDir folder;
  // Initialised from folder, so it must stay declared after it.
  std::filesystem::path socketPath = folder.filePath("org.tessary.Tessary").toStdString();
  InstanceRequestRouter router;
  int shown = 0;
};

TEST_F(InstanceServerTest, AnswersOneRequestPerConnection) {
  InstanceServer server(socketPath, router);
  ASSERT_TRUE(server.listen());
  // The bytes after the first newline must neither spoil the request nor bring a second reply.
  EXPECT_EQ(exchange("{\"command\":\"show-settings\"}\nrest ignored"),
            "{\"message\":\"shown\",\"ok\":true}\n");
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(exchange("{\"command\":\"arrange\"}\n"),
            "{\"message\":\"unknown command: arrange\",\"ok\":false}\n");
  // A repeated key makes the whole line invalid, so neither of the two commands is run.
  EXPECT_EQ(exchange("{\"command\":\"show-settings\",\"command\":\"x\"}\n"),
            "{\"message\":\"invalid request\",\"ok\":false}\n");
  // There is no newline in these limit + 10 bytes, so the server refuses once more than the limit
  // is waiting, without parsing.
  EXPECT_EQ(exchange(std::string(kMaxInstanceLineBytes + 10, '{')),
            "{\"message\":\"request too long\",\"ok\":false}\n");
  // Still 1: the three refused requests did not reach the handler.
  EXPECT_EQ(shown, 1);
}

TEST_F(InstanceServerTest, TheChannelClientReachesIt) {
  InstanceServer server(socketPath, router);
  ASSERT_TRUE(server.listen());
  auto reply = std::async(std::launch::async, [&] {
    return sendInstanceRequest(socketPath, {"show-settings", {}}, std::chrono::seconds(30));
  });
  ASSERT_TRUE(testing::waitUntil(
      [&] { return reply.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  EXPECT_EQ(reply.get(), (InstanceResponse{true, "shown"}));
}

TEST_F(InstanceServerTest, ReplacesAStaleSocketFile) {
  {
    InstanceServer first(socketPath, router);
    ASSERT_TRUE(first.listen());
  }
  // A crashed instance leaves its socket file behind.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  // bind creates the socket file and close does not remove it, so the path exists with nobody
  // listening. A plain bind to it would fail as already in use, which is why listen() removes it
  // first.
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, socketPath.c_str());
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  ::close(fd);
  InstanceServer second(socketPath, router);
  ASSERT_TRUE(second.listen());
  EXPECT_EQ(exchange("{\"command\":\"show-settings\"}\n"), "{\"message\":\"shown\",\"ok\":true}\n");
}

TEST(InstanceServerPeerTest, OnlyTheSameUserIsAPeer) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  // This process made both ends of the pair, so the peer's uid is its own, and uid + 1 must be
  // refused.
  EXPECT_TRUE(peerIsUser(pair[0], ::getuid()));
  EXPECT_FALSE(peerIsUser(pair[0], ::getuid() + 1));
  ::close(pair[0]);
  ::close(pair[1]);
  // getsockopt fails on an invalid descriptor, and that counts as a different user.
  EXPECT_FALSE(peerIsUser(-1, ::getuid()));
}

}  // namespace
}  // namespace tessary
