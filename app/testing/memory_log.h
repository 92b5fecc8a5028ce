// MemoryLog: a log sink for tests that keeps every entry in memory. Thread-safe: the monitor's
// thread and the main thread may write at once; waitFor() lets a test wait for an entry
// written by another thread.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/log.h"

namespace tessary {

struct LogEntry {
  LogLevel level = LogLevel::info;
  std::string category;
  std::string message;

  friend bool operator==(const LogEntry&, const LogEntry&) = default;
};

class MemoryLog final : public LogSink {
 public:
  void write(LogLevel level, std::string_view category, std::string_view message) override {
    {
      std::lock_guard lock(mutex_);
      entries_.push_back(LogEntry{level, std::string(category), std::string(message)});
    }
    written_.notify_all();
  }

  std::vector<LogEntry> entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
  }

  // The messages in order, for compact expectations.
  std::vector<std::string> messages() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const LogEntry& entry : entries_) out.push_back(entry.message);
    return out;
  }

  // How many entries carry exactly this message.
  std::size_t count(std::string_view message) const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count_if(
        entries_.begin(), entries_.end(), [&](const LogEntry& e) { return e.message == message; }));
  }

  // Waits until at least `times` entries carry this message; false when `timeout` passed first.
  bool waitFor(std::string_view message, std::chrono::milliseconds timeout, std::size_t times = 1) {
    std::unique_lock lock(mutex_);
    return written_.wait_for(lock, timeout, [&] {
      return static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(),
                                                    [&](const LogEntry& e) {
                                                      return e.message == message;
                                                    })) >= times;
    });
  }

  void clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable written_;
  std::vector<LogEntry> entries_;
};

}  // namespace tessary
