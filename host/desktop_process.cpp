// /proc reading and the quit and start of a desktop through GLib's spawn functions (no
// shell: every argument reaches the program as it is).
#include "host/desktop_process.h"

#include <gio/gio.h>
#include <unistd.h>

#include <charconv>
#include <memory>
#include <thread>

#include "base/text_fields.h"
#include "desktop/finder_desktop_error.h"
#include "base/small_file.h"

namespace tessary::host {
namespace {

// Trimming with this set takes the tab after the colon off a status value. No newline is needed in
// it, because parseProcStatus has already cut the text at newlines.
constexpr std::string_view kBlanks = " \t\r";

// The first of several blank-separated numbers: "\t1000\t1001\t1001\t1001" is trimmed, cut at the
// next tab and read as 1000. With no blank left, end is npos and the whole rest is read.
std::optional<unsigned long> firstNumber(std::string_view text) {
  text = trimmed(text, kBlanks);
  const auto end = text.find_first_of(" \t");
  return wholeNumberOf<unsigned long>(text.substr(0, end));
}

// The pointers borrow the words' own buffers, so command must outlive the result and stay
// unchanged while it is in use; a temporary would leave them dangling. The closing null is how
// GLib finds the end of the list.
std::vector<gchar*> argvOf(const std::vector<std::string>& command) {
  std::vector<gchar*> argv;
  for (const auto& word : command) argv.push_back(const_cast<gchar*>(word.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// Takes ownership of raw and frees it on return, after its message has been copied into the new
// error. A null raw is allowed and gives the text "failed".
FinderDesktopError spawnError(const std::string& what, GError* raw) {
  std::unique_ptr<GError, decltype(&g_error_free)> error(raw, g_error_free);
  return FinderDesktopError::scriptFailed(what + ": " + (error ? error->message : "failed"));
}

// GLib runs this in the child between fork and exec, where only async-signal-safe calls such as
// setsid are allowed. The new session cuts the desktop off from this program's terminal, so a
// hangup there does not end it.
void newSession(gpointer) { setsid(); }

// A process's status and environment are far below this; the kernel keeps the environment
// within a quarter of the stack limit.
constexpr std::size_t kProcFileLimit = 16 * 1024 * 1024;

std::optional<std::string> contentsOf(const std::filesystem::path& path) {
  return readSmallRegularFile(path, kProcFileLimit);
}

}  // namespace

std::optional<ProcessEntry> parseProcStatus(long long pid, std::string_view text) {
  std::optional<std::string> name;
  std::optional<unsigned long> uid;
  // Each pass cuts one line off the front, so the loop ends; a last line without a newline is
  // still read.
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (line.starts_with("Name:") && !name) {
      name = std::string(trimmed(line.substr(5), kBlanks));
    } else if (line.starts_with("Uid:") && !uid) {
      uid = firstNumber(line.substr(4));
      // A malformed Uid line rejects the process at once; a later one is not tried.
      if (!uid) return std::nullopt;
    }
  }
  if (!name || !uid || name->empty()) return std::nullopt;
  // Session and script stay empty here, as the status text holds neither; listProcesses fills them
  // in.
  return ProcessEntry{pid, *uid, *name, {}};
}

// For "gjs\0-m\0/opt/a.js\0" the program's name is passed over by position, "-m" by its dash, and
// "/opt/a.js" is returned. Empty arguments are passed over too, which also keeps front() valid.
std::string scriptOf(std::string_view arguments) {
  bool first = true;
  while (!arguments.empty()) {
    const auto end = arguments.find('\0');
    const std::string_view argument = arguments.substr(0, end);
    if (!first && !argument.empty() && argument.front() != '-') return std::string(argument);
    first = false;
    if (end == std::string_view::npos) break;
    arguments.remove_prefix(end + 1);
  }
  return {};
}

std::vector<ProcessEntry> listProcesses(const std::filesystem::path& procRoot) {
  std::vector<ProcessEntry> processes;
  std::error_code error;
  // With the error code given, a procRoot that cannot be opened yields an end iterator, so the
  // list comes back empty instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator(procRoot, error)) {
    const std::string name = entry.path().filename().string();
    long long pid = 0;
    auto [stop, failed] = std::from_chars(name.data(), name.data() + name.size(), pid);
    // The whole name must be a number: "1234" is a process, "self" does not parse, and "12ab"
    // stops early at the "a".
    if (failed != std::errc() || stop != name.data() + name.size()) continue;
    const std::optional<std::string> status = contentsOf(entry.path() / "status");
    // A process can end between the listing and this read, so a missing status file is normal and
    // just drops the entry.
    if (!status) continue;
    if (auto process = parseProcStatus(pid, *status)) {
      // Without a readable environ the process stays in the list with an empty session, which
      // belongsTo then refuses.
      if (const auto environ = contentsOf(entry.path() / "environ")) {
        process->session = parseEnviron(*environ);
      }
      // For an interpreter the kernel's name tells only which interpreter runs, so the script has
      // to come from its arguments. Other processes are spared the extra read.
      if (process->name.starts_with("gjs")) {
        if (const auto arguments = contentsOf(entry.path() / "cmdline")) {
          process->script = scriptOf(*arguments);
        }
      }
      processes.push_back(std::move(*process));
    }
  }
  return processes;
}

bool belongsTo(const ProcessEntry& process, const DesktopSession& session) {
  return process.uid == session.uid && sameSession(session.identity, process.session);
}

// The comparison is exact and against the kernel's cut name, so a name longer than 15 bytes never
// matches.
bool runsIn(const std::vector<ProcessEntry>& processes, std::string_view name,
            const DesktopSession& session) {
  for (const auto& process : processes) {
    if (process.name == name && belongsTo(process, session)) return true;
  }
  return false;
}

DesktopProcess::DesktopProcess(DesktopCommands commands, DesktopSession session,
                               std::filesystem::path procRoot,
                               std::chrono::milliseconds patience)
    : commands_(std::move(commands)),
      session_(std::move(session)),
      procRoot_(std::move(procRoot)),
      patience_(patience) {}

// Lists the processes anew on each call and caches nothing; waitFor depends on this to see a
// change.
bool DesktopProcess::isRunning() {
  return runsIn(listProcesses(procRoot_), commands_.processName, session_);
}

// Polls until the desktop's state equals running. The state is looked at before the clock, so even
// a patience of zero gets one look. With 250 ms and quick listings the looks come at about 0, 100,
// 200 and 300 ms, and the last one gives up.
bool DesktopProcess::waitFor(bool running) {
  const auto deadline = std::chrono::steady_clock::now() + patience_;
  while (isRunning() != running) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

void DesktopProcess::stop() {
  // The quit command asks whichever desktop answers on this session's bus; with none of this
  // session running, that could only be another session's.
  if (!isRunning()) return;
  std::vector<gchar*> argv = argvOf(commands_.quitCommand);
  GError* raw = nullptr;
  gint status = 0;
  const auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                              G_SPAWN_STDERR_TO_DEV_NULL);
  // Blocks until the quit command has ended; the patience of waitFor starts only after that. The
  // call succeeds whatever the command's exit status, so whether the desktop quit is judged by its
  // process being gone.
  if (!g_spawn_sync(nullptr, argv.data(), nullptr, flags, nullptr, nullptr, nullptr, nullptr,
                    &status, &raw)) {
    throw spawnError("cannot run " + commands_.quitCommand.front(), raw);
  }
  if (!waitFor(false)) {
    throw FinderDesktopError::scriptFailed(commands_.processName +
                                           " did not quit when asked to");
  }
}

// Does not look first whether the desktop runs: with one already there, waitFor(true) succeeds at
// once. To make the desktop read its positions again, stop() has to come before.
void DesktopProcess::start() {
  std::vector<gchar*> argv = argvOf(commands_.startCommand);
  GError* raw = nullptr;
  // Without G_SPAWN_DO_NOT_REAP_CHILD GLib reaps the child itself, so no zombie is left.
  const auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                              G_SPAWN_STDERR_TO_DEV_NULL |
                                              G_SPAWN_STDIN_FROM_DEV_NULL);
  // Success means only that the program was launched. One that exits straight away is noticed by
  // waitFor, when no process of that name appears in time.
  if (!g_spawn_async(nullptr, argv.data(), nullptr, flags, newSession, nullptr, nullptr, &raw)) {
    throw spawnError("cannot start " + commands_.startCommand.front(), raw);
  }
  if (!waitFor(true)) {
    throw FinderDesktopError::scriptFailed(commands_.processName + " did not start again");
  }
}

}  // namespace tessary::host
