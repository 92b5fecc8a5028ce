/*
 * Runs the channel's client, folder rules and lock against the real file system and real Unix
 * sockets. Each test declares its TempFolder first, so the folder is removed last, after the
 * sockets and locks inside it are gone. FakeInstance plays the server: its socket is listening
 * before the constructor returns, so a client may connect at once, and its thread serves one
 * connection. That thread writes the received text, which may therefore be read only after joining
 * it.
 */
#include "app/instance_channel.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>

namespace tessary {
namespace {

namespace fs = std::filesystem;

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "tessary-channel-XXXXXX").string();
    // mkdtemp writes the generated name over the X characters, so it needs a writable string.
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempFolder() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

TEST(InstanceChannelTest, RuntimeFolderIsXdgOnlyWhenPrivate) {
  TempFolder temp;
  const uid_t uid = ::getuid();
  const fs::path fallback = fs::path("/tmp") / ("tessary-" + std::to_string(uid));
  ::chmod(temp.path().c_str(), 0700);
  EXPECT_EQ(instanceRuntimeDirectory(temp.path().c_str(), uid), temp.path());
  EXPECT_EQ(instanceRuntimeDirectory(nullptr, uid), fallback);
  EXPECT_EQ(instanceRuntimeDirectory("relative/dir", uid), fallback);
  EXPECT_EQ(instanceRuntimeDirectory((temp.path() / "missing").c_str(), uid), fallback);
  // The folder is unchanged, but its owner no longer matches. The fallback is named after the uid
  // passed in, not after the process's own.
  EXPECT_EQ(instanceRuntimeDirectory(temp.path().c_str(), uid + 1),
            fs::path("/tmp") / ("tessary-" + std::to_string(uid + 1)));
  ::chmod(temp.path().c_str(), 0755);
  EXPECT_EQ(instanceRuntimeDirectory(temp.path().c_str(), uid), fallback);
}

TEST(InstanceChannelTest, PrivateFolderIsCreatedAndCheckedNotTrusted) {
  TempFolder temp;
  const uid_t uid = ::getuid();
  const fs::path made = temp.path() / "made";
  ensurePrivateDirectory(made, uid);
  struct stat info {};
  ASSERT_EQ(::lstat(made.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  // The umask may strip bits from mkdir's 0777, so the mode is set again with chmod. A folder that
  // is already open must be refused, not tightened.
  const fs::path open = temp.path() / "open";
  ::mkdir(open.c_str(), 0777);
  ::chmod(open.c_str(), 0777);
  EXPECT_THROW(ensurePrivateDirectory(open, uid), std::system_error);
  EXPECT_THROW(ensurePrivateDirectory(made, uid + 1), std::system_error);
  const fs::path link = temp.path() / "link";
  // The link's target passed the check above, so only the link itself can be the reason for the
  // refusal.
  fs::create_directory_symlink(made, link);
  EXPECT_THROW(ensurePrivateDirectory(link, uid), std::system_error);
}

// A one-connection server on its own thread that answers with a fixed text.
class FakeInstance {
 public:
  FakeInstance(const fs::path& socketPath, std::string reply) : reply_(std::move(reply)) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socketPath.c_str());
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    EXPECT_EQ(::listen(fd_, 1), 0);
    thread_ = std::thread([this] {
      const int client = ::accept(fd_, nullptr, nullptr);
      // Reached when the destructor shuts the socket down before any client has come.
      if (client < 0) return;
      char buffer[1024];
      for (;;) {
        const ssize_t n = ::recv(client, buffer, sizeof(buffer), 0);
        if (n <= 0) break;
        received_.append(buffer, static_cast<std::size_t>(n));
        if (received_.find('\n') != std::string::npos) break;
      }
      if (!reply_.empty()) {
        ::send(client, reply_.data(), reply_.size(), MSG_NOSIGNAL);
      } else {
        // Says nothing until the client gives up and closes.
        while (::recv(client, buffer, sizeof(buffer), 0) > 0) {
        }
      }
      ::close(client);
    });
  }
  // Shutting down wakes a thread still waiting in accept, so the join can end. The descriptor is
  // closed only after the join, because the thread uses it until then.
  ~FakeInstance() {
    ::shutdown(fd_, SHUT_RDWR);
    thread_.join();
    ::close(fd_);
  }
  // Joining makes received_ complete and safe to read from this thread, but blocks until a client
  // has been served. The empty thread put in its place gives the destructor something to join;
  // joining twice would throw.
  std::string received() {
    thread_.join();
    thread_ = std::thread([] {});
    return received_;
  }

 private:
  int fd_ = -1;
  std::string reply_;
  std::string received_;
  std::thread thread_;
};

TEST(InstanceChannelTest, SendsOneLineAndReadsTheReply) {
  TempFolder temp;
  const fs::path socket = temp.path() / "s";
  FakeInstance instance(socket, "{\"ok\":true,\"message\":\"准备就绪\"}\n");
  const InstanceResponse response =
      sendInstanceRequest(socket, {"show-settings", {}}, std::chrono::seconds(30));
  EXPECT_EQ(response, (InstanceResponse{true, "准备就绪"}));
  EXPECT_EQ(instance.received(), "{\"command\":\"show-settings\"}\n");
}

TEST(InstanceChannelTest, FailuresAreTyped) {
  TempFolder temp;
  const fs::path socket = temp.path() / "s";
  // The channel error of one request, or nothing when it succeeds. A std::system_error is not
  // caught and fails the test.
  const auto errorOf = [&](std::chrono::milliseconds timeout) {
    try {
      sendInstanceRequest(socket, {"show-settings", {}}, timeout);
    } catch (InstanceChannelError error) {
      return std::optional(error);
    }
    return std::optional<InstanceChannelError>();
  };
  // No socket file exists yet, so connect fails with ENOENT.
  EXPECT_EQ(errorOf(std::chrono::seconds(30)), InstanceChannelError::noInstance);
  {
    FakeInstance garbled(socket, "not json\n");
    EXPECT_EQ(errorOf(std::chrono::seconds(30)), InstanceChannelError::invalidReply);
  }
  // Closing a socket leaves its file behind, and the next bind to the same path would fail with
  // EADDRINUSE.
  fs::remove(socket);
  {
    FakeInstance silent(socket, "");
    EXPECT_EQ(errorOf(std::chrono::milliseconds(100)), InstanceChannelError::timedOut);
  }
  fs::remove(socket);
  {
    // A socket file with nobody listening behind it any more.
    FakeInstance gone(socket, "x");
  }
  // The same error as in the first case, by another way: the file is there, but connect gets
  // ECONNREFUSED.
  EXPECT_EQ(errorOf(std::chrono::seconds(30)), InstanceChannelError::noInstance);
}

TEST(InstanceChannelTest, OneLockHolderAtATime) {
  TempFolder temp;
  const fs::path file = instanceLockPath(temp.path() / "org.tessary.Tessary");
  EXPECT_EQ(file, temp.path() / "org.tessary.Tessary.lock");
  {
    std::optional<InstanceLock> first = InstanceLock::tryAcquire(file);
    ASSERT_TRUE(first);
    // Each tryAcquire opens the file anew, and flock treats separate opens as rivals even within
    // one process, so no second process is needed.
    EXPECT_FALSE(InstanceLock::tryAcquire(file));
    const InstanceLock moved = std::move(*first);
    // Destroys the moved-from lock, which holds -1 and so closes nothing.
    first.reset();
    EXPECT_FALSE(InstanceLock::tryAcquire(file)) << "moving keeps the lock";
  }
  EXPECT_TRUE(InstanceLock::tryAcquire(file));
  // A file that cannot be opened throws; an empty result is kept for a lock held elsewhere.
  EXPECT_THROW(InstanceLock::tryAcquire(temp.path() / "missing" / "x.lock"), std::system_error);
}

}  // namespace
}  // namespace tessary
