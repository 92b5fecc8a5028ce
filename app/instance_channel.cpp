// The instance channel's socket path and its blocking client over AF_UNIX. Every descriptor
// is held by one owner and closed on every path.
#include "app/instance_channel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

namespace tessary {
namespace {

[[noreturn]] void throwErrno(int error) { throw std::system_error(error, std::generic_category()); }

// Closes its descriptor on scope exit, so a throw from any later step of sendInstanceRequest still
// closes the socket. A negative number, left by a failed socket(), is held but not closed. Copying
// is deleted because a second owner would close the number again, perhaps after another thread had
// reused it.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// 0 when the folder is private to uid, else the errno that says why not.
int privateDirectoryError(const std::filesystem::path& folder, uid_t uid) {
  struct stat info {};
  // lstat judges a symbolic link as itself, so a link to a private directory still ends in
  // ENOTDIR.
  if (::lstat(folder.c_str(), &info) != 0) return errno;
  if (!S_ISDIR(info.st_mode)) return ENOTDIR;
  // One group or other bit is enough to refuse: 0700 & 077 is 0, while 0755 leaves 055 and gives
  // EACCES.
  if (info.st_uid != uid || (info.st_mode & (S_IRWXG | S_IRWXO)) != 0) return EACCES;
  return 0;
}

using Clock = std::chrono::steady_clock;

// The time left as a poll timeout. Rounding up turns 0.3 ms into 1, so callers do not spin on 0
// just before the deadline. A passed deadline gives 0, not a negative number, which poll takes as
// "wait forever". The cap keeps the value inside an int.
int remainingMilliseconds(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(std::min<long long>(left.count(), 1 << 30)) : 0;
}

// Waits for `events` on fd until the deadline; false when the time ran out.
bool waitFor(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd entry{fd, events, 0};
    // The time left is computed anew each round, so repeated signals cannot stretch the deadline.
    // A positive result also covers a hang-up or error, which the caller's next send or recv then
    // reports.
    const int ready = ::poll(&entry, 1, remainingMilliseconds(deadline));
    if (ready > 0) return true;
    if (ready == 0) return false;
    if (errno != EINTR) throwErrno(errno);
  }
}

// Connects in blocking mode bounded by SO_SNDTIMEO (a Unix socket's connect waits only while
// the server's backlog is full), then switches the socket to non-blocking.
void connectTo(int fd, const std::filesystem::path& socketPath, Clock::time_point deadline) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& path = socketPath.native();
  // A path as long as sun_path is refused too, because the copy below includes the terminating
  // NUL.
  if (path.size() >= sizeof(address.sun_path)) throwErrno(ENAMETOOLONG);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  // At least 1 ms, since a zero SO_SNDTIMEO means no limit at all. A wait of 2500 becomes 2 s and
  // 500000 µs.
  const int wait = std::max(remainingMilliseconds(deadline), 1);
  const timeval limit{wait / 1000, (wait % 1000) * 1000};
  if (::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit)) != 0) throwErrno(errno);
  while (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    if (errno == EINTR) continue;
    // A missing socket file (ENOENT) and a file with no listener behind it (ECONNREFUSED) mean the
    // same to the caller.
    if (errno == ENOENT || errno == ECONNREFUSED) throw InstanceChannelError::noInstance;
    if (errno == EAGAIN || errno == EINPROGRESS) throw InstanceChannelError::timedOut;
    throwErrno(errno);
  }
  // The flags are read first so that only O_NONBLOCK is added. From here send and recv report
  // EAGAIN instead of blocking, and waitFor does the waiting.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) throwErrno(errno);
}

void sendAll(int fd, std::string_view bytes, Clock::time_point deadline) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a closed peer into EPIPE; otherwise SIGPIPE would by default end the
    // process.
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (!waitFor(fd, POLLOUT, deadline)) throw InstanceChannelError::timedOut;
    } else if (errno != EINTR) {
      throwErrno(errno);
    }
  }
}

// One line, without its "\n"; the peer closing before the "\n" makes the reply invalid.
std::string receiveLine(int fd, Clock::time_point deadline) {
  std::string line;
  char buffer[4096];
  for (;;) {
    const ssize_t received = ::recv(fd, buffer, sizeof(buffer), 0);
    if (received > 0) {
      line.append(buffer, static_cast<std::size_t>(received));
      const std::size_t end = line.find('\n');
      if (end != std::string::npos) return line.substr(0, end);
      // Checked only while no "\n" has come, so the text grows at most one buffer past the limit.
      // A finished line that is slightly too long is refused by parseInstanceResponse.
      if (line.size() > kMaxInstanceLineBytes) throw InstanceChannelError::invalidReply;
    } else if (received == 0) {
      throw InstanceChannelError::invalidReply;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (!waitFor(fd, POLLIN, deadline)) throw InstanceChannelError::timedOut;
    } else if (errno != EINTR) {
      throwErrno(errno);
    }
  }
}

}  // namespace

std::filesystem::path instanceRuntimeDirectory(const char* xdgRuntimeDir, uid_t uid) {
  if (xdgRuntimeDir != nullptr && xdgRuntimeDir[0] == '/' &&
      privateDirectoryError(xdgRuntimeDir, uid) == 0) {
    return std::filesystem::path(xdgRuntimeDir);
  }
  return std::filesystem::path("/tmp") / ("tessary-" + std::to_string(uid));
}

void ensurePrivateDirectory(const std::filesystem::path& folder, uid_t uid) {
  // EEXIST is no failure, since another process may have made the folder first. The check below
  // decides in both cases.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) throwErrno(errno);
  if (const int error = privateDirectoryError(folder, uid); error != 0) throwErrno(error);
}

std::filesystem::path instanceSocketPath(const char* xdgRuntimeDir, uid_t uid) {
  const std::filesystem::path folder = instanceRuntimeDirectory(xdgRuntimeDir, uid);
  ensurePrivateDirectory(folder, uid);
  std::filesystem::path socket = folder / std::string(kInstanceSocketName);
  if (socket.native().size() >= sizeof(sockaddr_un::sun_path)) throwErrno(ENAMETOOLONG);
  return socket;
}

std::optional<InstanceLock> InstanceLock::tryAcquire(const std::filesystem::path& lockFile) {
  // O_CLOEXEC matters for the lock: flock belongs to the open file, so a copy inherited by an
  // executed program would keep it held after this process ended. O_NOFOLLOW refuses a symbolic
  // link in the file's place.
  const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) throwErrno(errno);
  // Owned before flock is tried, so the empty return and the throw both close the descriptor.
  InstanceLock lock(fd);
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return std::nullopt;
    if (errno != EINTR) throwErrno(errno);
  }
  return lock;
}

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) ::close(fd_);
}

std::filesystem::path instanceLockPath(const std::filesystem::path& socketPath) {
  std::filesystem::path lock = socketPath;
  lock += ".lock";
  return lock;
}

InstanceResponse sendInstanceRequest(const std::filesystem::path& socketPath,
                                     const InstanceRequest& request,
                                     std::chrono::milliseconds timeout) {
  // One deadline covers connecting, sending and receiving: with 30 s allowed and 10 spent
  // connecting, 20 remain.
  const Clock::time_point deadline = Clock::now() + timeout;
  const Descriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (socket.get() < 0) throwErrno(errno);
  connectTo(socket.get(), socketPath, deadline);
  sendAll(socket.get(), formatInstanceRequest(request), deadline);
  const std::optional<InstanceResponse> response =
      parseInstanceResponse(receiveLine(socket.get(), deadline));
  if (!response) throw InstanceChannelError::invalidReply;
  return *response;
}

}  // namespace tessary
