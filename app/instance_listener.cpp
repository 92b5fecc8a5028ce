// InstanceListener over AF_UNIX with poll(2): the thread waits on the listening socket and
// the stop eventfd, and on the connection and the stop eventfd while it reads a request.
#include "app/instance_listener.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>

namespace tessary {
namespace {

using Clock = std::chrono::steady_clock;

// Connections are read one after another on the listener's single thread, so a silent peer can
// delay the others by this long while its request is awaited.
constexpr auto kRequestDeadline = std::chrono::seconds(10);
constexpr auto kReplyDeadline = std::chrono::seconds(10);

[[noreturn]] void throwErrno(int error) { throw std::system_error(error, std::generic_category()); }

// Rounds up, so a last fraction of a millisecond waits 1 instead of spinning on 0, and is never
// negative, which poll would take as no limit.
int millisecondsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(std::min<long long>(left, 1 << 30)) : 0;
}

// The kernel records these credentials when the peer connects, so they do not depend on anything
// it sends. A failed call or a short result counts as another user.
bool peerIsThisUser(int fd) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 &&
         length == sizeof credentials && credentials.uid == ::getuid();
}

// One request line, or nothing when the peer sends none in time, sends too much, closes
// first, or the listener is stopping.
std::optional<std::string> readRequestLine(int fd, int stopFd) {
  const Clock::time_point deadline = Clock::now() + kRequestDeadline;
  std::string line;
  char buffer[4096];
  for (;;) {
    // The stop eventfd is watched too, so the destructor's join need not sit out the request
    // deadline. A stop wins even when request bytes are ready at the same moment.
    pollfd fds[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
    const int ready = ::poll(fds, 2, millisecondsUntil(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || fds[1].revents != 0) return std::nullopt;
    const ssize_t received = ::recv(fd, buffer, sizeof buffer, 0);
    // Readiness that yields no data goes back to poll; the deadline was fixed before the loop and
    // does not move.
    if (received < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (received <= 0) return std::nullopt;
    line.append(buffer, static_cast<std::size_t>(received));
    if (const std::size_t end = line.find('\n'); end != std::string::npos) {
      // Bytes after the "\n" are dropped, as a connection carries one request.
      line.resize(end);
      return line;
    }
    if (line.size() > kMaxInstanceLineBytes) return std::nullopt;
  }
}

// Writes the reply within its deadline; a peer that went away loses it.
void sendReply(int fd, const InstanceResponse& response) {
  const std::string line = formatInstanceResponse(response);
  const Clock::time_point deadline = Clock::now() + kReplyDeadline;
  std::string_view rest = line;
  while (!rest.empty()) {
    const ssize_t sent = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
    if (sent > 0) {
      rest.remove_prefix(static_cast<std::size_t>(sent));
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    // A full send buffer waits for room until the deadline. Running out of time falls through to
    // the return below, like EPIPE and other errors: the rest of the reply is given up without a
    // throw.
    if (sent < 0 && errno == EAGAIN) {
      pollfd entry{fd, POLLOUT, 0};
      if (::poll(&entry, 1, millisecondsUntil(deadline)) > 0) continue;
    }
    return;
  }
}

}  // namespace

InstanceListener::InstanceListener(std::filesystem::path socketPath,
                                   std::shared_ptr<InstanceRequestHandling> handler,
                                   std::shared_ptr<MainQueue> queue)
    : socketPath_(std::move(socketPath)),
      handler_(std::move(handler)),
      queue_(std::move(queue)),
      listening_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)),
      stop_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (!listening_.valid() || !stop_.valid()) throwErrno(errno);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& path = socketPath_.native();
  if (path.size() >= sizeof address.sun_path) throwErrno(ENAMETOOLONG);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  // bind fails with EADDRINUSE on an existing file even if nobody listens behind it. ENOENT is the
  // usual case after an orderly end.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) throwErrno(errno);
  // The socket is made closed to everyone else from its first moment.
  const mode_t previous = ::umask(0177);
  const int bound = ::bind(listening_.get(), reinterpret_cast<const sockaddr*>(&address),
                           sizeof address);
  // Kept before the mask is restored, so the throw below reports bind's own error. The mask
  // belongs to the whole process and must be put back whether or not bind succeeded.
  const int bindError = errno;
  ::umask(previous);
  if (bound != 0) throwErrno(bindError);
  if (::listen(listening_.get(), 16) != 0) throwErrno(errno);
  // Started last: the loop uses the listening socket and the eventfd, and a throw from an earlier
  // step leaves no thread to join.
  thread_ = std::thread([this] { acceptLoop(); });
}

// The order matters: signal, join, then remove the file. Nobody reads the eventfd's counter, so it
// stays readable and stops both acceptLoop and a readRequestLine in progress.
InstanceListener::~InstanceListener() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(stop_.get(), &one, sizeof one);
  if (thread_.joinable()) thread_.join();
  ::unlink(socketPath_.c_str());
}

void InstanceListener::acceptLoop() {
  for (;;) {
    pollfd fds[2] = {{listening_.get(), POLLIN, 0}, {stop_.get(), POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    // An accepted socket does not inherit O_NONBLOCK on Linux, so it is asked for here; the loops
    // in readRequestLine and sendReply rely on EAGAIN to keep their deadlines.
    FileDescriptor connection(::accept4(listening_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!connection.valid()) continue;  // the peer gave up, or a transient failure
    // Another user's connection is closed at the end of this round, without a reply.
    if (!peerIsThisUser(connection.get())) continue;
    serve(std::move(connection));
  }
}

// Reads and parses on the listener's thread and answers malformed requests from there. A valid
// request goes to the main queue, and the thread returns to accepting without waiting for the
// handler.
void InstanceListener::serve(FileDescriptor connection) {
  const std::optional<std::string> line = readRequestLine(connection.get(), stop_.get());
  if (!line) {
    sendReply(connection.get(), {false, "invalid request"});
    return;
  }
  const std::optional<InstanceRequest> request = parseInstanceRequest(*line);
  if (!request) {
    sendReply(connection.get(), {false, "invalid request"});
    return;
  }
  // The task owns the connection; dropped unrun, it closes it.
  auto shared = std::make_shared<FileDescriptor>(std::move(connection));
  // Captures the handler and request by value and not `this`, so the task can still run after the
  // listener is destroyed.
  queue_->post([shared, handler = handler_, request = *request] {
    sendReply(shared->get(), handler->handle(request));
  });
}

}  // namespace tessary
