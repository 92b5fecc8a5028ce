// The last status message and when it was written, kept across processes, so that a process
// that starts afresh (`tessary status`, a newly started tray application) shows the last real
// outcome rather than the start-up text. On Linux one small JSON file in the state folder,
// $XDG_STATE_HOME/tessary/last-status.json:
//
//   {"message": "整理失败：…", "time": 1766100605.25}
//
// "time" is seconds since 1970-01-01 UTC. The file is replaced whole (atomically) on every
// save, so a reader sees the previous entry or the new one. A file that cannot be read as
// such an entry reads as none and is replaced by the next save.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/date.h"

namespace tessary {

struct StatusRecordEntry {
  std::string message;  // UTF-8
  Date time;

  friend bool operator==(const StatusRecordEntry&, const StatusRecordEntry&) = default;
};

class StatusRecording {
 public:
  virtual ~StatusRecording() = default;
  StatusRecording() = default;
  StatusRecording(const StatusRecording&) = delete;
  StatusRecording& operator=(const StatusRecording&) = delete;

  // The entry saved last, by any process; nothing when there is none or it cannot be read.
  // Never throws. Main thread.
  virtual std::optional<StatusRecordEntry> load() = 0;
  // Keeps entry in place of the previous one. Throws std::system_error when it cannot be
  // kept; the previous entry then stays. Main thread.
  virtual void save(const StatusRecordEntry& entry) = 0;
};

// The entry a file's text holds: an object with a string "message" and a finite number
// "time"; other members are ignored. Nothing for any other text. Pure; any thread.
std::optional<StatusRecordEntry> parseStatusRecord(std::string_view text);
// The file's text for entry, one line with a final "\n"; bytes of the message that are not
// UTF-8 are written as U+FFFD. Pure; any thread.
std::string statusRecordText(const StatusRecordEntry& entry);

// $stateHome/tessary/last-status.json.
std::filesystem::path defaultStatusRecordFile(const std::filesystem::path& stateHome);

class FileStatusRecord final : public StatusRecording {
 public:
  // REQUIRES: file is an absolute path whose last component is a file name. Its folder is
  // made by the first save when missing.
  explicit FileStatusRecord(std::filesystem::path file) : file_(std::move(file)) {}

  std::optional<StatusRecordEntry> load() override;
  void save(const StatusRecordEntry& entry) override;

 private:
  std::filesystem::path file_;
};

}  // namespace tessary
