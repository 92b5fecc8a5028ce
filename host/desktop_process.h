// The process of a running desktop: which processes run for a user (read from /proc) and
// quitting and starting the desktop so that it shows positions stored while it was away.
// Main thread.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessary::host {

struct ProcessEntry {
  long long pid = 0;
  unsigned long uid = 0;  // the real user id
  std::string name;       // the kernel's short name of the command (at most 15 bytes)

  friend bool operator==(const ProcessEntry&, const ProcessEntry&) = default;
};

// Reads the "Name:" and "Uid:" lines of a /proc/PID/status text; nothing when either is
// missing or malformed.
std::optional<ProcessEntry> parseProcStatus(long long pid, std::string_view text);

// The processes under procRoot (normally /proc) whose status can be read; the others (gone,
// or not readable) are left out. Never fails.
std::vector<ProcessEntry> listProcesses(const std::filesystem::path& procRoot);

// Whether a process of that name runs with that real user id.
bool runsFor(const std::vector<ProcessEntry>& processes, std::string_view name,
             unsigned long uid);

class DesktopProcessControlling {
 public:
  virtual ~DesktopProcessControlling() = default;
  DesktopProcessControlling() = default;
  DesktopProcessControlling(const DesktopProcessControlling&) = delete;
  DesktopProcessControlling& operator=(const DesktopProcessControlling&) = delete;

  // Whether the desktop runs for this user now. Never fails. Main thread.
  virtual bool isRunning() = 0;
  // Asks the desktop to quit and returns once its process is gone. Throws
  // FinderDesktopError::scriptFailed when it cannot be asked or does not quit in time.
  // Main thread.
  virtual void stop() = 0;
  // Starts the desktop in its own session, detached from this process, and returns once its
  // process runs. Throws FinderDesktopError::scriptFailed when it cannot be started or does
  // not appear in time. Main thread.
  virtual void start() = 0;
};

struct DesktopCommands {
  std::string processName;               // as in /proc/PID/status
  std::vector<std::string> quitCommand;  // argv, looked up in PATH, run to its end
  std::vector<std::string> startCommand; // argv, looked up in PATH, left running
};

class DesktopProcess final : public DesktopProcessControlling {
 public:
  DesktopProcess(DesktopCommands commands, unsigned long uid,
                 std::filesystem::path procRoot = "/proc",
                 std::chrono::milliseconds patience = std::chrono::seconds(15));

  bool isRunning() override;
  void stop() override;
  void start() override;

 private:
  bool waitFor(bool running);

  DesktopCommands commands_;
  unsigned long uid_;
  std::filesystem::path procRoot_;
  std::chrono::milliseconds patience_;
};

}  // namespace tessary::host
