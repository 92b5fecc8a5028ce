// The process of a running desktop: which processes run for a user in which session (read
// from /proc) and quitting and starting the desktop of this session so that it shows
// positions stored while it was away. Main thread.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/desktop_session.h"

namespace tessary::host {

struct ProcessEntry {
  long long pid = 0;
  unsigned long uid = 0;  // the real user id
  std::string name;       // the kernel's short name of the command (at most 15 bytes)
  SessionIdentity session;  // from its environment; empty when that cannot be read
  // For a script interpreter (a name starting "gjs"): the script it runs, from its
  // arguments; else, or when they cannot be read, empty.
  std::string script{};

  friend bool operator==(const ProcessEntry&, const ProcessEntry&) = default;
};

// The script in the arguments of an interpreter (a /proc/PID/cmdline text: each argument
// ended by a NUL, the last may lack it): the first argument after the program's own name
// that is no option; empty when there is none.
std::string scriptOf(std::string_view arguments);

// Reads the "Name:" and "Uid:" lines of a /proc/PID/status text; nothing when either is
// missing or malformed.
std::optional<ProcessEntry> parseProcStatus(long long pid, std::string_view text);

// The processes under procRoot (normally /proc) whose status can be read; the others (gone,
// or not readable) are left out. The session of each is read from its environ file where
// that can be read (the user's own processes). Never fails.
std::vector<ProcessEntry> listProcesses(const std::filesystem::path& procRoot);

// Whether a process runs with the session's real user id in that session.
bool belongsTo(const ProcessEntry& process, const DesktopSession& session);

// Whether a process of that name belongs to the session.
bool runsIn(const std::vector<ProcessEntry>& processes, std::string_view name,
            const DesktopSession& session);

class DesktopProcessControlling {
 public:
  virtual ~DesktopProcessControlling() = default;
  DesktopProcessControlling() = default;
  DesktopProcessControlling(const DesktopProcessControlling&) = delete;
  DesktopProcessControlling& operator=(const DesktopProcessControlling&) = delete;

  // Whether the desktop runs in this session now. Never fails. Main thread.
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

// The desktop of one session: only a process of the session counts as the desktop, and the
// desktop is never asked to quit unless such a process runs. The commands run in this
// process's environment, so they reach the desktop over this session's display and bus,
// and the desktop started again belongs to this session.
class DesktopProcess final : public DesktopProcessControlling {
 public:
  DesktopProcess(DesktopCommands commands, DesktopSession session,
                 std::filesystem::path procRoot = "/proc",
                 std::chrono::milliseconds patience = std::chrono::seconds(15));

  bool isRunning() override;
  void stop() override;
  void start() override;

 private:
  bool waitFor(bool running);

  DesktopCommands commands_;
  DesktopSession session_;
  std::filesystem::path procRoot_;
  std::chrono::milliseconds patience_;
};

}  // namespace tessary::host
