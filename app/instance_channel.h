// Where the running instance listens, and the client side of the channel: a second
// `tessary` (or the command line) connects to the running one's Unix socket, sends one
// request line and reads one reply line. The folder of the socket belongs to the user alone
// (mode 0700), and the server checks the peer's uid as well. Blocking POSIX calls; any
// thread.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <utility>

#include "app/instance_request.h"

namespace tessary {

// The socket's name inside the runtime folder.
inline constexpr std::string_view kInstanceSocketName = "org.tessary.Tessary";

enum class InstanceChannelError {
  noInstance,    // nothing listens at the socket
  timedOut,      // the instance took longer than allowed to answer
  invalidReply,  // the reply was not one valid reply line
};

// $XDG_RUNTIME_DIR when the value is an absolute path to a directory that belongs to uid and
// is closed to everyone else; otherwise /tmp/tessary-<uid>. Nothing is created or checked
// for the fallback here. Pure apart from the check of the given folder.
std::filesystem::path instanceRuntimeDirectory(const char* xdgRuntimeDir, uid_t uid);

// Makes sure the folder exists (created with mode 0700 when missing) and is a real directory
// (not a symbolic link) owned by uid with no permission for group or others. Throws
// std::system_error (EACCES, ENOTDIR, or the errno of a failing call) otherwise.
void ensurePrivateDirectory(const std::filesystem::path& folder, uid_t uid);

// The socket path: the runtime folder, made private if it is the fallback, joined with
// kInstanceSocketName. Throws like ensurePrivateDirectory, or std::system_error
// (ENAMETOOLONG) when the path does not fit a Unix socket address.
std::filesystem::path instanceSocketPath(const char* xdgRuntimeDir, uid_t uid);

// The lock that makes one process the running instance: an exclusive flock on a file beside
// the socket, held for the life of the process (the kernel drops it when the process ends,
// however it ends). Whoever holds it owns the socket and may replace a stale one.
class InstanceLock {
 public:
  // The lock, or nothing when another process holds it. Throws std::system_error when the
  // file cannot be opened.
  static std::optional<InstanceLock> tryAcquire(const std::filesystem::path& lockFile);
  ~InstanceLock();
  InstanceLock(InstanceLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  InstanceLock& operator=(InstanceLock&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }

 private:
  explicit InstanceLock(int fd) : fd_(fd) {}
  int fd_;
};

// The lock file beside a socket path.
std::filesystem::path instanceLockPath(const std::filesystem::path& socketPath);

// Sends one request and waits at most `timeout` for the reply. Throws InstanceChannelError,
// or std::system_error for another failing call.
InstanceResponse sendInstanceRequest(const std::filesystem::path& socketPath,
                                     const InstanceRequest& request,
                                     std::chrono::milliseconds timeout);

}  // namespace tessary
