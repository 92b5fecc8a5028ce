// StderrLog: mirrors each entry to a terminal descriptor (stderr) as one line,
// "tessary[category] level: message", and hands it on to another sink. The command line's
// --verbose puts it in front of the journal. Control characters and "\" in the texts are
// written as escapes, so one entry stays one line and a file name cannot drive the terminal.
// Thread-safe: lines are written whole, one at a time.
#pragma once

#include <unistd.h>

#include <memory>
#include <mutex>
#include <string>

#include "core/log.h"

namespace tessary {

class StderrLog final : public LogSink {
 public:
  // next may be null (the terminal only). fd is not owned and must stay open.
  explicit StderrLog(std::shared_ptr<LogSink> next, int fd = STDERR_FILENO)
      : next_(std::move(next)), fd_(fd) {}

  // Writes the line (a failed write loses it), then forwards. Any thread.
  void write(LogLevel level, std::string_view category, std::string_view message) override;

 private:
  std::shared_ptr<LogSink> next_;
  int fd_;
  std::mutex mutex_;
};

// text with "\" and each control character written as an escape ("\\", "\n", "\t", "\r",
// "\x1b"), so it stays on one line and cannot drive a terminal; other bytes unchanged.
std::string escapedControls(std::string_view text);

// The line StderrLog writes for one entry, with its final newline.
std::string formatStderrLine(LogLevel level, std::string_view category, std::string_view message);

}  // namespace tessary
