// Tests of DesktopMonitor against real inotify events in temporary folders. Every wait is a
// condition with a timeout of seconds; nothing asserts on elapsed time.
#include "desktop/desktop_monitor.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tessary {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr auto kTimeout = std::chrono::seconds(10);

// Waits for a condition on state guarded by one mutex.
class Signal {
 public:
  template <typename F>
  void update(F&& change) {
    {
      std::lock_guard lock(mutex_);
      change();
    }
    changed_.notify_all();
  }
  template <typename P>
  bool waitFor(P&& predicate) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kTimeout, predicate);
  }
  std::mutex& mutex() { return mutex_; }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
};

class RecordingLog final : public LogSink {
 public:
  void write(LogLevel level, std::string_view category, std::string_view message) override {
    std::lock_guard lock(mutex_);
    entries_.push_back((level == LogLevel::info ? "info " : "error ") + std::string(category) +
                       " " + std::string(message));
  }
  std::vector<std::string> entries() {
    std::lock_guard lock(mutex_);
    return entries_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> entries_;
};

struct Arrival {
  std::string path;
  Date when;
};

class RecordingArrivals final : public DesktopArrivalRecording {
 public:
  void entryArrived(const std::string& path, Date when) override {
    signal.update([&] { arrivals.push_back({path, when}); });
  }
  std::vector<std::string> paths() {
    std::lock_guard lock(signal.mutex());
    std::vector<std::string> out;
    for (const Arrival& a : arrivals) out.push_back(a.path);
    return out;
  }
  bool waitForPath(const std::string& path) {
    return signal.waitFor([&] {
      for (const Arrival& a : arrivals) {
        if (a.path == path) return true;
      }
      return false;
    });
  }

  Signal signal;
  std::vector<Arrival> arrivals;
};

std::size_t entriesIn(const char* folder) {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++count;
  return count;
}

std::size_t openDescriptors() { return entriesIn("/proc/self/fd"); }
std::size_t threads() { return entriesIn("/proc/self/task"); }

// A thread that has been joined may stay listed for a moment until the kernel releases it.
bool threadsSettleAt(std::size_t expected) {
  const auto deadline = std::chrono::steady_clock::now() + kTimeout;
  while (threads() != expected) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

void touch(const fs::path& path) { std::ofstream(path) << "x"; }

// Whether the log comes to hold entry within the timeout.
bool logGets(RecordingLog& log, const std::string& entry) {
  const auto deadline = std::chrono::steady_clock::now() + kTimeout;
  while (true) {
    for (const std::string& written : log.entries()) {
      if (written == entry) return true;
    }
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

Date now() {
  using Seconds = std::chrono::duration<double>;
  return Date{std::chrono::duration_cast<Seconds>(
                  std::chrono::system_clock::now().time_since_epoch())
                  .count()};
}

class DesktopMonitorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("tessary-monitor-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    desktop_ = root_ / "Desktop";
    outside_ = root_ / "Elsewhere";
    fs::create_directories(desktop_);
    fs::create_directories(outside_);
  }
  void TearDown() override { fs::remove_all(root_); }

  // A monitor whose onChange counts deliveries and notes the thread they ran on.
  std::unique_ptr<DesktopMonitor> makeMonitor(const fs::path& folder,
                                              std::shared_ptr<DesktopArrivalRecording> arrivals = nullptr) {
    return std::make_unique<DesktopMonitor>(
        URL::fileURL(folder.string(), true),
        [this] {
          changes_.update([this] {
            ++deliveries_;
            callbackThreads_.push_back(std::this_thread::get_id());
          });
        },
        log_, std::move(arrivals));
  }
  bool waitForDeliveries(int count) {
    return changes_.waitFor([&] { return deliveries_ >= count; });
  }
  int deliveries() {
    std::lock_guard lock(changes_.mutex());
    return deliveries_;
  }

  fs::path root_, desktop_, outside_;
  std::shared_ptr<RecordingLog> log_ = std::make_shared<RecordingLog>();
  Signal changes_;
  int deliveries_ = 0;
  std::vector<std::thread::id> callbackThreads_;
};

TEST_F(DesktopMonitorTest, EachKindOfEntryChangeIsDeliveredOnTheMonitorsThread) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& desktop, const fs::path& outside)> change;
  };
  const Case cases[] = {
      {"create", [](const fs::path& d, const fs::path&) { touch(d / "new.txt"); }},
      {"delete", [](const fs::path& d, const fs::path&) { fs::remove(d / "old.txt"); }},
      {"rename within", [](const fs::path& d, const fs::path&) { fs::rename(d / "old.txt", d / "renamed.txt"); }},
      {"move in", [](const fs::path& d, const fs::path& o) { fs::rename(o / "away.txt", d / "away.txt"); }},
      {"move out", [](const fs::path& d, const fs::path& o) { fs::rename(d / "old.txt", o / "old.txt"); }},
      {"folder attributes", [](const fs::path& d, const fs::path&) { ASSERT_EQ(::chmod(d.c_str(), 0750), 0); }},
      {"folder removed", [](const fs::path& d, const fs::path&) { fs::remove_all(d); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(desktop_);
    fs::create_directories(desktop_);
    touch(desktop_ / "old.txt");
    touch(outside_ / "away.txt");
    auto monitor = makeMonitor(desktop_);
    monitor->start();
    ASSERT_TRUE(monitor->isWatching());
    const int before = deliveries();

    c.change(desktop_, outside_);

    ASSERT_TRUE(waitForDeliveries(before + 1));
    std::lock_guard lock(changes_.mutex());
    EXPECT_NE(callbackThreads_.back(), std::this_thread::get_id());
  }
  EXPECT_THAT(log_->entries(), ::testing::Contains("info monitor Desktop directory changed"));
}

TEST_F(DesktopMonitorTest, AttributeChangesOfEntriesInsideAreNoChangeOfTheFolder) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& desktop)> change;
  };
  const Case cases[] = {
      // Both times to now, as touch(1) sets them.
      {"touch",
       [](const fs::path& d) {
         ASSERT_EQ(::utimensat(AT_FDCWD, (d / "old.txt").c_str(), nullptr, 0), 0);
       }},
      {"chmod", [](const fs::path& d) { ASSERT_EQ(::chmod((d / "old.txt").c_str(), 0600), 0); }},
      {"chmod of a folder inside",
       [](const fs::path& d) { ASSERT_EQ(::chmod((d / "folder").c_str(), 0700), 0); }},
      {"a file written",
       [](const fs::path& d) { std::ofstream(d / "old.txt", std::ios::app) << "more"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(desktop_);
    fs::create_directories(desktop_ / "folder");
    touch(desktop_ / "old.txt");
    // Each delivery notes whether the sentinel below had arrived by then: the monitor's thread
    // reports a delivery's arrivals before its onChange, and delivers in event order.
    const auto arrivals = std::make_shared<RecordingArrivals>();
    const std::string sentinel = (desktop_ / "sentinel").string();
    Signal signal;
    int earlier = 0;
    bool sentinelDelivered = false;
    DesktopMonitor monitor(
        URL::fileURL(desktop_.string(), true),
        [&] {
          const std::vector<std::string> arrived = arrivals->paths();
          const bool withSentinel =
              std::find(arrived.begin(), arrived.end(), sentinel) != arrived.end();
          signal.update([&] {
            if (withSentinel) {
              sentinelDelivered = true;
            } else {
              ++earlier;
            }
          });
        },
        log_, arrivals);
    monitor.start();
    ASSERT_TRUE(monitor.isWatching());

    c.change(desktop_);
    // Time for the monitor's thread to read the change on its own; were it a change of the
    // folder, it would be a delivery before the sentinel's.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    touch(desktop_ / "sentinel");

    ASSERT_TRUE(signal.waitFor([&] { return sentinelDelivered; }));
    monitor.stop();
    EXPECT_EQ(earlier, 0);
  }
}

TEST_F(DesktopMonitorTest, StartTwiceWatchesOnceAndLogsOnce) {
  auto monitor = makeMonitor(desktop_);
  monitor->start();
  const std::size_t descriptors = openDescriptors();
  const std::size_t threadCount = threads();
  monitor->start();

  EXPECT_EQ(openDescriptors(), descriptors);
  EXPECT_EQ(threads(), threadCount);
  EXPECT_THAT(log_->entries(),
              ElementsAre("info monitor Starting desktop monitor for " + desktop_.string()));

  touch(desktop_ / "a");
  ASSERT_TRUE(waitForDeliveries(1));
  monitor->stop();
  monitor->stop();  // idle: nothing
  EXPECT_FALSE(monitor->isWatching());
  EXPECT_EQ(deliveries(), 1);
}

TEST_F(DesktopMonitorTest, StartStopCyclesLeaveNoDescriptorOrThreadBehind) {
  const std::size_t descriptors = openDescriptors();
  const std::size_t threadCount = threads();
  auto monitor = makeMonitor(desktop_);
  for (int i = 0; i < 1000; ++i) {
    monitor->start();
    ASSERT_TRUE(monitor->isWatching());
    monitor->stop();
  }
  EXPECT_EQ(openDescriptors(), descriptors);
  EXPECT_TRUE(threadsSettleAt(threadCount));
}

TEST_F(DesktopMonitorTest, MissingFolderLogsTheErrnoAndStaysIdle) {
  const std::size_t descriptors = openDescriptors();
  const std::size_t threadCount = threads();
  auto monitor = makeMonitor(root_ / "missing");
  monitor->start();

  EXPECT_FALSE(monitor->isWatching());
  EXPECT_THAT(log_->entries(), ElementsAre("error monitor Unable to monitor Desktop: errno 2"));
  EXPECT_EQ(openDescriptors(), descriptors);
  EXPECT_EQ(threads(), threadCount);

  // The caller may try again once the folder exists.
  fs::create_directories(root_ / "missing");
  monitor->start();
  EXPECT_TRUE(monitor->isWatching());
}

TEST_F(DesktopMonitorTest, APathHoldingANulIsRefusedNotShortened) {
  // Cut at the NUL, the path would name the existing Desktop folder.
  const std::string path = desktop_.string() + std::string("\0/elsewhere", 11);
  DesktopMonitor monitor(URL::fileURL(path, true), [] {}, log_, nullptr);
  monitor.start();
  EXPECT_FALSE(monitor.isWatching());
  EXPECT_THAT(log_->entries(), ElementsAre("error monitor Unable to monitor Desktop: errno 22"));
}

// Passes entries on; holds the thread that writes an error entry until release(), so that
// the monitor's thread ends only when the test allows it.
class GatedLog final : public LogSink {
 public:
  explicit GatedLog(std::shared_ptr<LogSink> next) : next_(std::move(next)) {}
  void write(LogLevel level, std::string_view category, std::string_view message) override {
    next_->write(level, category, message);
    if (level == LogLevel::error) gate_.waitFor([this] { return open_; });
  }
  void release() {
    gate_.update([this] { open_ = true; });
  }

 private:
  std::shared_ptr<LogSink> next_;
  Signal gate_;
  bool open_ = false;
};

TEST_F(DesktopMonitorTest, AFailureOfTheMonitorsThreadIsLogged) {
  const auto log = std::make_shared<GatedLog>(log_);
  DesktopMonitor monitor(
      URL::fileURL(desktop_.string(), true),
      [this] { changes_.update([this] { ++deliveries_; }); }, log, nullptr);
  monitor.start();
  ASSERT_TRUE(monitor.isWatching());
  // A first delivery, so that the thread runs its loop before the limit below.
  touch(desktop_ / "first");
  ASSERT_TRUE(waitForDeliveries(1));
  // poll() refuses more descriptors than the limit allows (EINVAL); the thread meets it at
  // its next poll, right away or, when it waits in poll already, once an event sends it round
  // again (making a folder needs no descriptor). The thread is held in the log until the
  // limit is back: the sanitizers need descriptors when it ends.
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit one = saved;
  one.rlim_cur = 1;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &one), 0);
  fs::create_directory(desktop_ / "a");
  const bool logged = logGets(*log_, "error monitor Unable to monitor Desktop: errno 22");
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
  log->release();
  EXPECT_TRUE(logged) << ::testing::PrintToString(log_->entries());
  monitor.stop();
  EXPECT_FALSE(monitor.isWatching());
}

TEST_F(DesktopMonitorTest, OwnerAndOnChangeMayStopAtTheSameMoment) {
  // onChange stops the monitor just as the owner does: neither waits for the other and
  // nothing fails (under ThreadSanitizer: no data race on the monitor's state).
  for (int i = 0; i < 20; ++i) {
    struct Shared {
      Signal signal;
      bool entered = false;
      bool ownerStops = false;
      bool left = false;
    };
    const auto shared = std::make_shared<Shared>();
    DesktopMonitor* monitor = nullptr;
    auto owned = std::make_unique<DesktopMonitor>(
        URL::fileURL(desktop_.string(), true),
        [shared, &monitor] {
          shared->signal.update([&] { shared->entered = true; });
          shared->signal.waitFor([&] { return shared->ownerStops; });
          monitor->stop();
          EXPECT_FALSE(monitor->isWatching());
          shared->signal.update([&] { shared->left = true; });
        },
        log_, nullptr);
    monitor = owned.get();
    monitor->start();
    touch(desktop_ / ("f" + std::to_string(i)));
    ASSERT_TRUE(shared->signal.waitFor([&] { return shared->entered; }));
    shared->signal.update([&] { shared->ownerStops = true; });
    monitor->stop();
    EXPECT_FALSE(monitor->isWatching());
    // When onChange's stop came first, its thread was detached and may still be inside
    // onChange: the monitor (and `monitor`) must outlive that call.
    ASSERT_TRUE(shared->signal.waitFor([&] { return shared->left; }));
  }
}

TEST_F(DesktopMonitorTest, ReleasedMonitorDeliversNothingMore) {
  int releasedDeliveries = 0;
  auto released = std::make_unique<DesktopMonitor>(
      URL::fileURL(desktop_.string(), true), [&] { ++releasedDeliveries; }, log_, nullptr);
  released->start();
  auto sentinel = makeMonitor(desktop_);
  sentinel->start();
  released.reset();

  touch(desktop_ / "after-release");
  ASSERT_TRUE(waitForDeliveries(1));
  sentinel.reset();
  EXPECT_EQ(releasedDeliveries, 0);
}

TEST_F(DesktopMonitorTest, StopWaitsForTheRunningDeliveryToFinish) {
  Signal signal;
  bool entered = false;
  bool finished = false;
  DesktopMonitor monitor(
      URL::fileURL(desktop_.string(), true),
      [&] {
        signal.update([&] { entered = true; });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // widens the window
        signal.update([&] { finished = true; });
      },
      log_, nullptr);
  monitor.start();
  touch(desktop_ / "a");
  ASSERT_TRUE(signal.waitFor([&] { return entered; }));

  monitor.stop();

  std::lock_guard lock(signal.mutex());
  EXPECT_TRUE(finished);
}

TEST_F(DesktopMonitorTest, StopOrReleaseFromInsideOnChangeDoesNotDeadlock) {
  const std::size_t descriptors = openDescriptors();
  const std::size_t threadCount = threads();
  for (const bool release : {false, true}) {
    SCOPED_TRACE(release ? "release" : "stop");
    // Shared with the callback: the monitor's thread may still be leaving signal.update when
    // this iteration ends.
    struct Done {
      Signal signal;
      bool done = false;
    };
    const auto state = std::make_shared<Done>();
    std::unique_ptr<DesktopMonitor> owner;
    owner = std::make_unique<DesktopMonitor>(
        URL::fileURL(desktop_.string(), true),
        [&owner, release, state] {
          // Runs once: the monitor stops (or goes) before it could deliver again.
          if (release) {
            owner.reset();
          } else {
            owner->stop();
          }
          state->signal.update([&] { state->done = true; });
        },
        log_, nullptr);
    owner->start();
    touch(desktop_ / (release ? "r" : "s"));
    ASSERT_TRUE(state->signal.waitFor([&] { return state->done; }));
    std::lock_guard lock(state->signal.mutex());
    EXPECT_EQ(owner == nullptr, release);
    if (owner) {
      EXPECT_FALSE(owner->isWatching());
    }
  }
  EXPECT_TRUE(threadsSettleAt(threadCount));
  EXPECT_EQ(openDescriptors(), descriptors);
}

TEST_F(DesktopMonitorTest, ReportsArrivalsForCreateAndMoveInButNotForRenameWithin) {
  auto arrivals = std::make_shared<RecordingArrivals>();
  touch(outside_ / "b");
  auto monitor = makeMonitor(desktop_, arrivals);
  monitor->start();
  const Date before = now();

  touch(desktop_ / "a");
  ASSERT_TRUE(arrivals->waitForPath((desktop_ / "a").string()));
  fs::rename(outside_ / "b", desktop_ / "b");
  ASSERT_TRUE(arrivals->waitForPath((desktop_ / "b").string()));
  fs::rename(desktop_ / "a", desktop_ / "c");
  fs::rename(desktop_ / "b", outside_ / "b");
  fs::create_directory(desktop_ / "folder");
  ASSERT_TRUE(arrivals->waitForPath((desktop_ / "folder").string()));
  const Date after = now();

  EXPECT_THAT(arrivals->paths(), ElementsAre((desktop_ / "a").string(), (desktop_ / "b").string(),
                                             (desktop_ / "folder").string()));
  std::lock_guard lock(arrivals->signal.mutex());
  for (const Arrival& arrival : arrivals->arrivals) {
    EXPECT_LE(before, arrival.when);
    EXPECT_LE(arrival.when, after);
  }
}

}  // namespace
}  // namespace tessary
