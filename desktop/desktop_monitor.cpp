// DesktopMonitor on Linux: an inotify watch on the folder and an eventfd that wakes the
// monitor's thread to end. The thread owns a share of the session (both descriptors and the
// callbacks), so the descriptors close only after a delivery that is running has returned,
// also when the monitor was stopped or released from inside onChange. stop() takes the
// session and the thread out under the lock and joins outside it, so a stop() from inside
// onChange meanwhile finds the monitor idle instead of waiting for itself.
#include "desktop/desktop_monitor.h"

#include "desktop/desktop_monitor_events.h"
#include "base/file_descriptor.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <latch>
#include <string>
#include <system_error>
#include <vector>

namespace tessary {
namespace {

constexpr std::string_view kCategory = "monitor";

// Directory-entry changes of the folder and the fate of the folder itself. Content edits of
// the files inside (IN_MODIFY, IN_CLOSE_WRITE) are not changes of the folder's entries, and
// are not asked for; IN_ATTRIB comes for the folder and for each entry inside alike, and
// isFolderChange keeps only the folder's own.
constexpr std::uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                     IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT;

// At most this many reads make one delivery, so that a flood of events cannot keep the
// thread from delivering.
constexpr int kMaxReadsPerDelivery = 64;
constexpr std::size_t kReadBufferBytes = 64 * 1024;

Date currentDate() {
  using Seconds = std::chrono::duration<double>;
  return Date{std::chrono::duration_cast<Seconds>(
                  std::chrono::system_clock::now().time_since_epoch())
                  .count()};
}

// Reads what is queued now. Returns 0, or the errno when the descriptor failed for good (EIO
// for an end of file, which an inotify descriptor never gives).
int readAvailable(int fd, std::vector<char>& buffer, std::vector<DirectoryEvent>& out) {
  for (int reads = 0; reads < kMaxReadsPerDelivery; ++reads) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n > 0) {
      appendDirectoryEvents(buffer.data(), static_cast<std::size_t>(n), out);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      return 0;
    } else {
      return n < 0 ? errno : EIO;
    }
  }
  return 0;
}

void logFailure(LogSink* log, int error) {
  if (log == nullptr) return;
  log->write(LogLevel::error, kCategory,
             "Unable to monitor Desktop: errno " + std::to_string(error));
}

bool isDelivered(const std::vector<DirectoryEvent>& batch) {
  for (const DirectoryEvent& event : batch) {
    if (isFolderChange(event)) return true;
  }
  return false;
}

}  // namespace

struct DesktopMonitor::Session {
  FileDescriptor inotify;
  FileDescriptor wake;
  std::filesystem::path folder;
  std::shared_ptr<const std::function<void()>> onChange;
  std::shared_ptr<LogSink> log;
  std::shared_ptr<DesktopArrivalRecording> arrivals;
  std::atomic<bool> stopping{false};
  // Opened by start() once it holds the thread, so that a stop() from the first onChange
  // finds the monitor complete.
  std::latch started{1};

  void run();
  // The thread ends for good: logged, since nothing will be delivered any more.
  void fail(int error);
  void deliver(const std::vector<DirectoryEvent>& batch, RenamePairing& pairing);
};

void DesktopMonitor::Session::run() {
  ::pthread_setname_np(::pthread_self(), "tessary-monitor");
  started.wait();
  RenamePairing pairing;
  std::vector<char> buffer(kReadBufferBytes);
  pollfd fds[2] = {{inotify.get(), POLLIN, 0}, {wake.get(), POLLIN, 0}};
  while (!stopping.load()) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    if (fds[1].revents != 0 || stopping.load()) return;
    if (fds[0].revents == 0) continue;
    std::vector<DirectoryEvent> batch;
    const int error = readAvailable(inotify.get(), buffer, batch);
    if (!batch.empty()) deliver(batch, pairing);
    if (error != 0) return fail(error);
  }
}

void DesktopMonitor::Session::fail(int error) {
  if (!stopping.load()) logFailure(log.get(), error);
}

void DesktopMonitor::Session::deliver(const std::vector<DirectoryEvent>& batch, RenamePairing& pairing) {
  const Date when = currentDate();
  const std::vector<std::string> names = pairing.arrivals(batch);
  if (stopping.load()) return;
  if (arrivals) {
    for (const std::string& name : names) arrivals->entryArrived((folder / name).string(), when);
  }
  if (!isDelivered(batch) || stopping.load()) return;
  if (log) log->write(LogLevel::info, kCategory, "Desktop directory changed");
  (*onChange)();
}

DesktopMonitor::DesktopMonitor(URL desktopURL, std::function<void()> onChange,
                               std::shared_ptr<LogSink> log,
                               std::shared_ptr<DesktopArrivalRecording> arrivals)
    : desktopURL_(std::move(desktopURL)),
      onChange_(std::make_shared<const std::function<void()>>(std::move(onChange))),
      log_(std::move(log)),
      arrivals_(std::move(arrivals)) {}

DesktopMonitor::~DesktopMonitor() { stop(); }

void DesktopMonitor::start() {
  const std::lock_guard lock(mutex_);
  if (session_) return;
  auto failed = [this](int error) { logFailure(log_.get(), error); };
  const std::string path = desktopURL_.path();
  // c_str() would end a path holding a NUL early and watch another folder.
  if (path.find('\0') != std::string::npos) return failed(EINVAL);
  FileDescriptor inotify(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (!inotify.valid()) return failed(errno);
  if (::inotify_add_watch(inotify.get(), path.c_str(), kWatchMask) < 0) return failed(errno);
  FileDescriptor wake(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
  if (!wake.valid()) return failed(errno);

  if (log_) log_->write(LogLevel::info, kCategory, "Starting desktop monitor for " + path);
  auto session = std::make_shared<Session>();
  session->inotify = std::move(inotify);
  session->wake = std::move(wake);
  session->folder = path;
  session->onChange = onChange_;
  session->log = log_;
  session->arrivals = arrivals_;
  try {
    thread_ = std::thread([session] { session->run(); });
  } catch (const std::system_error& error) {
    return failed(error.code().value());
  }
  session_ = std::move(session);
  session_->started.count_down();
}

bool DesktopMonitor::isWatching() const {
  const std::lock_guard lock(mutex_);
  return static_cast<bool>(session_);
}

void DesktopMonitor::stop() {
  std::shared_ptr<Session> session;
  std::thread thread;
  {
    const std::lock_guard lock(mutex_);
    if (!session_) return;
    session = std::move(session_);
    thread = std::move(thread_);
  }
  session->stopping.store(true);
  const std::uint64_t one = 1;
  // The eventfd counter cannot overflow from one write; the result needs no check.
  [[maybe_unused]] const ssize_t written = ::write(session->wake.get(), &one, sizeof one);
  if (thread.get_id() == std::this_thread::get_id()) {
    // Called from onChange: the thread ends, and closes the descriptors, once it returns.
    thread.detach();
  } else {
    thread.join();
  }
}

}  // namespace tessary
